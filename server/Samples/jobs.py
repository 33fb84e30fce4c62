#!/usr/bin/env python3
"""Lists, describes and deletes printed jobs through the Quenlith server.

usage: jobs.py list | describe JOB | delete JOB
"""

import argparse
import sys

import quenlith
from convert_jobs import summary


class Lister:
    def EnumPrintedJob(self, job):
        print(job)


def main():
    parser = argparse.ArgumentParser(description=summary(__doc__))
    parser.add_argument("command", choices=["list", "describe", "delete"])
    parser.add_argument("job", nargs="?")
    options = parser.parse_args()
    if options.command != "list" and not options.job:
        parser.error("%s needs a job" % options.command)
    try:
        server = quenlith.Dispatch("Quenlith.QLServer")
        server.ScanForPrintedJobs()
        if options.command == "list":
            with server.connect(Lister()):
                server.EnumPrintedJobs()
        elif options.command == "describe":
            error, pages, name = server.ExtractPrintedJobInfo(0, "", options.job)
            if error:
                print("jobs: %s: %s" % (options.job, server.GetErrorString(error)),
                      file=sys.stderr)
                return 1
            print("%s: %d pages of \"%s\", web pages in %s"
                  % (options.job, pages, name, server.GetPublishedDocFolder(options.job)))
        else:
            before = server.PrintedJobCount
            server.DeletePrintedJob(options.job)
            if server.PrintedJobCount == before:
                print("jobs: %s: not deleted" % options.job, file=sys.stderr)
                return 1
    except quenlith.ComError as e:
        print("jobs: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
