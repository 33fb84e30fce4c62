// The wait for a printed file's job, while other processes read the spool
// folder's jobs as well.
#include "engine/printing/PrintedJobWatch.h"
#include "platform/vcl/Classes.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/support/PrintOnPapers.h"

#include <atomic>
#include <thread>

namespace {

struct PrintedJobWatchTest : PrintingFixture {
  static void PrintDocument(const char *document) {
    ASSERT_GT(PrintOnPapers("Quenlith", document, {PaperMode(DMPAPER_A4, DMORIENT_PORTRAIT)}), 0);
  }
};

} // namespace

TEST_F(PrintedJobWatchTest, OnlyANewJobOfTheFileEndsTheWait) {
  PrintDocument("C:\\Docs\\car.emf");
  ASSERT_EQ(ScanForPrintedJobs(), 1);
  TPrintedJobWatch watch("C:\\Docs\\car.emf");
  EXPECT_FALSE(watch.JobArrived()) << "a job from before the print";
  PrintDocument("C:\\Docs\\other.emf");
  EXPECT_FALSE(watch.JobArrived()) << "another file's job";
  PrintDocument("C:\\Docs\\car.emf");
  EXPECT_TRUE(watch.JobArrived());
}

// Every reader of a job holds it alone for a moment; a look that finds it
// held tells nothing of whose job it is. A look that comes just as another
// reader lets go is rare: the print is made again and again.
TEST_F(PrintedJobWatchTest, AJobThatOthersKeepReadingStillEndsTheWait) {
  for (int round = 0; round < 20; ++round) {
    const std::string file = "C:\\Docs\\car" + std::to_string(round) + ".emf";
    TPrintedJobWatch watch(file);
    PrintDocument(file.c_str());
    ASSERT_EQ(ScanForPrintedJobs(), 1);
    unsigned char name[256] = {};
    GetLastPrintedJob(name);
    const std::string job(reinterpret_cast<char *>(name + 1), name[0]);
    std::atomic<bool> stop = false;
    std::thread reader([&] {
      while (!stop) {
        try {
          TFileStream held(job, fmOpenRead | fmShareExclusive);
          std::this_thread::sleep_for(std::chrono::microseconds(300));
        } catch (const Exception &) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
    bool arrived = false;
    for (int look = 0; look < 1000 && !arrived; ++look)
      arrived = watch.JobArrived();
    stop = true;
    reader.join();
    ASSERT_TRUE(arrived) << "round " << round;
  }
}
