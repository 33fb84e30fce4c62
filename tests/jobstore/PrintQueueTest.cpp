/*
 * Checks CleanPrintQueue against the spooler calls used here. Each test adds local printers and
 * jobs with chosen status words, runs the clean-up, then reads the remaining statuses back. Only
 * printed jobs on the printer named by the product's Name value are removed. Jobs still spooling
 * and printed jobs already being deleted stay. So do other printers' jobs, every job on a 9x
 * version, and every job in a queue too large to list.
 */
#include "engine/jobstore/JobStoreExports.h"
#include "platform/spooler/WinSpool.h"
#include "tests/jobstore/JobFixture.h"

namespace {

struct PrintQueueTest : JobFixture {
  // Sorting makes the comparison independent of the order in which the spooler lists jobs.
  std::vector<DWORD> Statuses(const std::string &printer) {
    std::vector<DWORD> statuses;
    for (const auto &job : ql::spool::Jobs(printer))
      statuses.push_back(job.status);
    std::sort(statuses.begin(), statuses.end());
    return statuses;
  }
};

} // namespace

TEST_F(PrintQueueTest, PrintedJobsAreCancelledOthersKept) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  ql::spool::AddJob("Quenlith", "done", JOB_STATUS_PRINTED);
  ql::spool::AddJob("Quenlith", "going", JOB_STATUS_PRINTED | JOB_STATUS_DELETING);
  ql::spool::AddJob("Quenlith", "spooling", 0x08);
  CleanPrintQueue();
  // Only "done" goes. "spooling" never printed, and "going" is printed but already deleting, so
  // its status (JOB_STATUS_PRINTED | JOB_STATUS_DELETING, 0x84) is left as it was.
  EXPECT_EQ(Statuses("Quenlith"), (std::vector<DWORD>{0x08, 0x84}));
}

TEST_F(PrintQueueTest, TheQueueOfTheNamedPrinterIsCleaned) {
  // With the product's Name set, that printer's queue is cleaned, and Quenlith's printed job
  // (0x80, JOB_STATUS_PRINTED) stays.
  SetProductValue("Name", "Web Printer");
  ASSERT_EQ(ql::spool::AddLocalPrinter("Web Printer", S, true), 0u);
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  ql::spool::AddJob("Web Printer", "a", JOB_STATUS_PRINTED);
  ql::spool::AddJob("Quenlith", "b", JOB_STATUS_PRINTED);
  CleanPrintQueue();
  EXPECT_TRUE(Statuses("Web Printer").empty());
  EXPECT_EQ(Statuses("Quenlith"), std::vector<DWORD>{0x80});
}

TEST_F(PrintQueueTest, NothingIsCancelledOnWindows98OrWhenTheQueueDoesNotFit) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  ql::spool::AddJob("Quenlith", "a", JOB_STATUS_PRINTED);
  // A version whose first number is 1 belongs to the 9x family, where nothing is cancelled.
  std::ofstream(machine.file("version")) << "1 4 10\n";
  CleanPrintQueue();
  EXPECT_EQ(Statuses("Quenlith").size(), 1u);

  std::ofstream(machine.file("version")) << "2 5 0\n";
  // Five more jobs than 6400 bytes of bare JOB_INFO_1A entries could hold. The loop starts at 1
  // because job "a" is still queued, so the queue ends with exactly `many` jobs, and none may go.
  const std::size_t many = 6400 / sizeof(JOB_INFO_1A) + 5;
  for (std::size_t i = 1; i < many; ++i)
    ql::spool::AddJob("Quenlith", "job", JOB_STATUS_PRINTED);
  CleanPrintQueue();
  EXPECT_EQ(Statuses("Quenlith").size(), many);
}

TEST_F(PrintQueueTest, MissingPrinterChangesNothing) {
  CleanPrintQueue(); // no printer of that name: nothing happens
  // A printer of another name is never touched, even when it holds printed jobs.
  ASSERT_EQ(ql::spool::AddLocalPrinter("Other", S, true), 0u);
  ql::spool::AddJob("Other", "a", JOB_STATUS_PRINTED);
  CleanPrintQueue();
  EXPECT_EQ(Statuses("Other").size(), 1u);
}
