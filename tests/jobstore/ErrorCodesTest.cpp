/*
 * Checks that GetErrorString writes a length-prefixed text for each listed result code and a
 * default text for every other code. It also checks that ErrorText never yields more than 255
 * characters, the most a one-byte length can state. TextOf reads the buffer back the way a caller
 * would, so the tests see exactly the text a caller gets.
 */
#include "engine/jobstore/ErrorCodes.h"
#include "common/BuildSettings.h"
#include <cstring>
#include <gtest/gtest.h>

namespace {

std::string TextOf(std::int16_t code) {
  unsigned char buffer[256];
  // Filling with 0xEE first makes an unwritten length byte read as 238, so a call that wrote
  // nothing cannot pass as an empty text.
  std::memset(buffer, 0xEE, sizeof(buffer));
  GetErrorString(buffer, code);
  return std::string(reinterpret_cast<const char *>(buffer + 1), buffer[0]);
}

} // namespace

TEST(ErrorCodes, EveryListedCodeHasItsText) {
  // The internal-error texts embed the support address, so the expected strings are built from the
  // same setting.
  const std::string support = SupportAddress;
  const std::pair<std::int16_t, std::string> cases[] = {
      {0, "No error occured."},
      {100, "No supplied callback. Your method call must provide an address to a user defined "
            "callback function."},
      {200, "Timed-out waiting for a conversion thread to become available. Try setting your "
            "time-out to a larger value."},
      {201, "Timed out waiting for the conversion thread to complete. Try setting your time-out "
            "to a larger value."},
      {300, "The file you are trying to access does not exist. Try re-checking the filename."},
      {301, "The file you are trying to access is currently locked (being accessed) by another "
            "process. Make sure your application or some other process is not trying to access "
            "this file."},
      {302, "Quenlith failed to write a file to disk."},
      {304, "The web page file name or extension is not a plain name: it holds a path separator, "
            "a drive colon or a control character, or it is \".\" or \"..\". Nothing was "
            "converted."},
      {500, "The file you are trying to convert is too large. Try re-printing the document at a "
            "smaller paper size."},
      {501, "An internal Quenlith error occured. Please contact " + support +
                " for further assistance."},
      {502, "An internal Quenlith error occured. Please contact " + support +
                " for further assistance."},
      {503, "An internal Quenlith memory error occured. Please contact " + support +
                " for further assistance."},
      {600, "An internal software exception occured.  Unknown cause."},
  };
  for (const auto &[code, text] : cases)
    EXPECT_EQ(TextOf(code), text) << code;
}

TEST(ErrorCodes, UnlistedCodesGetTheDefault) {
  // Neighbours of listed codes and both ends of the 16-bit range must all fall through to the
  // default.
  for (std::int16_t code : {1, 101, 102, 202, 303, 499, 504, 601, -1, -32768, 32767})
    EXPECT_EQ(TextOf(code), "Unknown error-code.") << code;
}

TEST(ErrorCodes, TextsFitTheShortStringBuffer) {
  // Walks all 65536 values, so no code, listed or not, may exceed the limit.
  for (int code = -32768; code <= 32767; ++code)
    ASSERT_LE(ErrorText(static_cast<TResultCode>(code)).size(), 255u) << code;
  // A long support address cuts the whole text at 255 characters.
  const std::string address(300, 'x');
  const std::string text = ErrorText(503, address);
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(
      text,
      ("An internal Quenlith memory error occured. Please contact " + address).substr(0, 255));
  // Index 38 is the end of "An internal software exception occured", so the text keeps its two
  // spaces after the full stop.
  EXPECT_EQ(ErrorText(600).find(".  Unknown"), 38u);
}
