#!/usr/bin/env python3
"""Prints files to the virtual printer through the Quenlith server, then
converts every printed job.

usage: print_and_convert.py [--output FOLDER] [--Property=value ...] FILE...
"""

import argparse
import sys

import quenlith
from convert_jobs import (Progress, convert, open_server, parse_properties, printed_jobs,
                          summary)


class PrintProgress(Progress):
    def PrintFileStatus(self, status):
        print("  " + status, file=sys.stderr)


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
        with server.connect(PrintProgress()):
            server.StartPrint()
            try:
                server.PrintFiles(0, "".join(f + "\r\n" for f in files), 1)
            finally:
                server.StopPrint()
            for job in printed_jobs(server):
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
