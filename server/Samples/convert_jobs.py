#!/usr/bin/env python3
"""Converts every printed job into web pages through the Quenlith server.

usage: convert_jobs.py [--output FOLDER] [--Property=value ...]

Properties are those of Quenlith.QLServer (AddFrames, BuildTableOfContents,
ImageType, JPEGQuality, ...). Progress goes to the terminal; the path of
each document's index page is printed on a line of its own.
"""

import argparse
import os
import sys

import quenlith


class Progress:
    """Event handler: one line per web page and status."""

    def ConversionJobProgress(self, document, folder, page, pages):
        print("  %s: web page %d of %d" % (document, page, pages), file=sys.stderr)

    def ConversionJobStatus(self, status):
        print("  " + status, file=sys.stderr)


def parse_properties(words, parser):
    properties = []
    for word in words:
        if not word.startswith("--") or "=" not in word:
            parser.error("not a property setting: " + word)
        name, value = word[2:].split("=", 1)
        properties.append((name, int(value) if value.lstrip("-").isdigit() else value))
    return properties


def open_server(output, properties):
    """The server object with the output folder and properties set."""
    server = quenlith.Dispatch("Quenlith.QLServer")
    if output:
        os.makedirs(output, exist_ok=True)
        server.OutputFolder = quenlith.windows_path(os.path.abspath(output)) + "\\"
    for name, value in properties:
        setattr(server, name, value)
    folder = quenlith.host_path(server.OutputFolder)
    if folder:
        os.makedirs(folder, exist_ok=True)
    return server


def printed_jobs(server):
    server.ScanForPrintedJobs()
    return [job for job in server.GetPrintedJobs().split("\r\n") if job]


def summary(doc):
    """The first paragraph of a script's documentation, as one line."""
    return " ".join(doc.split("\n\n")[0].split())


def convert(server, job):
    """Converts one job; the host path of its index page."""
    result = server.ConvertPrintedJobToHTML(job, 0, 0)
    if result != 0:
        raise RuntimeError("%s: %s (result %d)" % (job, server.GetErrorString(result), result))
    folder = server.GetPublishedDocFolder(job)
    return quenlith.host_path(folder + server.HtmlFilename + server.HtmlExtension)


def main():
    parser = argparse.ArgumentParser(description=summary(__doc__))
    parser.add_argument("--output", help="folder that receives the document folders")
    options, rest = parser.parse_known_args()
    properties = parse_properties(rest, parser)
    try:
        server = open_server(options.output, properties)
        jobs = printed_jobs(server)
        if not jobs:
            print("convert_jobs: no printed jobs", file=sys.stderr)
            return 1
        with server.connect(Progress()):
            for job in jobs:
                print(convert(server, job))
    except (quenlith.ComError, AttributeError, RuntimeError, OSError) as e:
        print("convert_jobs: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
