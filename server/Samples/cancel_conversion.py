#!/usr/bin/env python3
"""Converts the newest printed job and cancels the conversion from its
progress handler once a number of web pages have begun.

usage: cancel_conversion.py [--after N] [--output FOLDER]
"""

import argparse
import sys

import quenlith
from convert_jobs import open_server, printed_jobs, summary


class Canceller:
    """Writes Cancelled while the conversion runs: a call into the server
    from inside one of its events."""

    def __init__(self, server, after):
        self.server, self.after, self.pages = server, after, 0
        self.cancelled = False

    def ConversionJobProgress(self, document, folder, page, pages):
        self.pages = page
        print("  web page %d of %d" % (page, pages), file=sys.stderr)

    def ConversionJobCheckCancelled(self):
        if self.pages > self.after and not self.cancelled:
            self.server.Cancelled = 1
            self.cancelled = True


def main():
    parser = argparse.ArgumentParser(description=summary(__doc__))
    parser.add_argument("--after", type=int, default=1, help="web pages to convert (default 1)")
    parser.add_argument("--output", help="folder that receives the document folders")
    options = parser.parse_args()
    if options.after < 0:
        parser.error("--after takes a number of web pages, 0 or more")
    try:
        server = open_server(options.output, [("AddFrames", 0), ("BuildTableOfContents", 0)])
        jobs = printed_jobs(server)
        if not jobs:
            print("cancel_conversion: no printed jobs", file=sys.stderr)
            return 1
        job = server.GetLastPrintedJob()
        server.Cancelled = 0
        handler = Canceller(server, options.after)
        with server.connect(handler):
            server.ConvertPrintedJobToHTML(job, 0, 0)
        folder = quenlith.host_path(server.GetPublishedDocFolder(job))
        # A cancel seen as a web page begins keeps the pages before it.
        if handler.cancelled:
            print("cancelled at web page %d; %d kept in %s"
                  % (handler.pages, handler.pages - 1, folder))
        else:
            print("not cancelled: all %d web pages converted in %s" % (handler.pages, folder))
    except quenlith.ComError as e:
        print("cancel_conversion: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
