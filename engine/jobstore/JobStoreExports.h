#pragma once
// The job store's exports of libQLEngine.so, by their C names.
//
// Short string buffers are caller-owned 256-byte buffers holding a
// length-prefixed string of at most 255 characters; paths are zero-terminated
// 8-bit text in the system code page.
#include "platform/base/WinTypes.h"
#include <cstdint>

extern "C" {

using TEnumPrintedJobsCallback = std::int16_t(WINAPI *)(const char *jobFileName);

// Cancels the printed jobs of the virtual printer's queue.
void WINAPI CleanPrintQueue();
// Spool files waiting plus job files.
std::int32_t WINAPI GetPrintedJobCount();
// Turns every finished spool file into a job; the number of spool files taken.
std::int16_t WINAPI ScanForPrintedJobs();
// Page count and document name (cut to maxLength) of a job: 0, 300 (no
// such file) or 301 (in use or not a job).
std::int16_t WINAPI ExtractPrintedJobInfo(std::int32_t *pageCount, unsigned char *documentName,
                                          BYTE maxLength, const char *jobFileName);
// Passes every job to callback until it answers non-zero; that answer, 0
// when every job was passed, 100 without a callback.
std::int16_t WINAPI EnumPrintedJobs(TEnumPrintedJobsCallback callback);
// The newest job not in use, or an empty text.
void WINAPI GetLastPrintedJob(unsigned char *jobFileName);
// The job list, every path followed by CR LF, and a terminating zero.
// Without a buffer: the bytes the list needs. With a buffer of bufferSize
// bytes: the number of jobs, or, when the list does not fit, the bytes it
// needs (the buffer then holds an empty text); nothing is written past
// bufferSize.
std::int32_t WINAPI GetPrintedJobs(char *buffer, std::int32_t bufferSize);
// Deletes a job file of the spool folder that is not in use.
void WINAPI DeletePrintJob(const char *jobFileName);
}
