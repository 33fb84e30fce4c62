// Malformed and hostile messages sent to a running server: each gets its
// COM error or closes only its own connection.
#include "tests/server/RawClient.h"
#include "tests/server/ServerClient.h"

#include <cstring>

namespace {

using namespace ql::wire;

using ServerWire = ServerFixture;

} // namespace

TEST_F(ServerWire, BadCallsGetTheirComErrorsAndOtherClientsAreServed) {
  TRemoteServer other;
  ASSERT_EQ(other.created(), S_OK);
  other.Put("JPEGQuality", 7);
  TRawClient raw;
  ASSERT_TRUE(raw.ok());
  const std::uint64_t object = CreateObject(raw);
  ASSERT_NE(object, 0u);
  TMessage reply;
  EXPECT_EQ(raw.Ask(InvokeCall(object, 0x1B, DISPATCH_PROPERTYGET, {}), reply), S_OK);
  EXPECT_EQ(reply.Value.Int, 3); // its own object, with its own settings

  struct Case {
    const char *what;
    TMessage call;
    HRESULT expected;
  };
  TValue alien;
  alien.Type = VT_DISPATCH;
  alien.Ref.OwnedBySender = false; // claims to be one of the server's objects
  alien.Ref.Id = 999;
  TValue text;
  text.Type = VT_BSTR;
  text.Text = u"many";
  const Case cases[] = {
      {"unknown dispid", InvokeCall(object, 0x777, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND},
      {"missing argument", InvokeCall(object, 0x0A, DISPATCH_METHOD, {}), DISP_E_BADPARAMCOUNT},
      {"wrong type", InvokeCall(object, 0x0A, DISPATCH_METHOD, {text}), DISP_E_TYPEMISMATCH},
      {"a reference it does not own", InvokeCall(object, 0x0A, DISPATCH_METHOD, {alien}),
       E_INVALIDARG},
      {"an object it was never given", InvokeCall(object + 77, 0x1B, DISPATCH_PROPERTYGET, {}),
       E_INVALIDARG},
      {"no invoke kind", InvokeCall(object, 0x1B, 0, {}), E_INVALIDARG},
  };
  for (const Case &c : cases) {
    HRESULT hr = raw.Ask(c.call, reply);
    if (hr == DISP_E_EXCEPTION)
      hr = reply.Scode;
    EXPECT_EQ(hr, c.expected) << c.what;
  }

  // A string longer than its frame: the call is answered with E_INVALIDARG.
  std::string huge = Encode(InvokeCall(object, 0x14, DISPATCH_PROPERTYPUT, {text}));
  huge = huge.substr(4);
  huge[1] = 77; // call id 77
  // The payload ends with the text's length, its four characters and the
  // count of named arguments.
  const std::size_t length = huge.size() - 2 - 4 * 2 - 4;
  std::uint32_t big = 0x7FFFFFF0;
  std::memcpy(&huge[length], &big, 4);
  raw.SendPayload(huge.substr(0, length + 4));
  ASSERT_TRUE(raw.Reply(reply));
  EXPECT_EQ(reply.CallId, 77u);
  EXPECT_EQ(reply.Result, E_INVALIDARG);

  // A frame longer than any message closes this connection only.
  raw.SendBytes(std::string("\xFF\xFF\xFF\xFF", 4));
  EXPECT_FALSE(raw.Reply(reply));
  EXPECT_EQ(other.GetLong("JPEGQuality"), 7);
}
