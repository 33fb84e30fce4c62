#!/usr/bin/env python3
"""Prints files to the virtual printer through the Quenlith server, then
converts the jobs of the files it printed.

usage: print_and_convert.py [--output FOLDER] [--Property=value ...] FILE...

A job is a printed file's when it came during this print and its document
name ends with the file's name ("Microsoft Word - report.doc" for
report.doc), so that another client printing at the same time keeps its
own jobs; when no new job is named so, every new job is converted.
"""

import argparse
import re
import sys

import quenlith
from convert_jobs import (Progress, convert, open_server, parse_properties, printed_jobs,
                          summary)


class PrintProgress(Progress):
    def PrintFileStatus(self, status):
        print("  " + status, file=sys.stderr)


def own_jobs(server, before, files):
    """The jobs not in before whose document names end with a file's name."""
    new = [job for job in printed_jobs(server) if job not in before]
    names = tuple(re.split(r"[\\/:]", f)[-1].lower() for f in files)
    mine = [job for job in new
            if server.ExtractPrintedJobInfo(0, "", job)[2].lower().endswith(names)]
    return mine or new


def main():
    parser = argparse.ArgumentParser(description=summary(__doc__))
    parser.add_argument("--output", help="folder that receives the document folders")
    options, rest = parser.parse_known_args()
    files = [w for w in rest if not w.startswith("--")]
    if not files:
        parser.error("no files to print")
    properties = parse_properties([w for w in rest if w.startswith("--")], parser)
    try:
        server = open_server(options.output, properties)
        before = set(printed_jobs(server))
        with server.connect(PrintProgress()):
            server.StartPrint()
            try:
                server.PrintFiles(0, "".join(f + "\r\n" for f in files), 1)
            finally:
                server.StopPrint()
            for job in own_jobs(server, before, files):
                print(convert(server, job))
    except quenlith.ComError as e:
        print("print_and_convert: 0x%08X %s" % (e.hresult, e.description.strip()),
              file=sys.stderr)
        return 1
    except (AttributeError, RuntimeError, OSError) as e:
        print("print_and_convert: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
