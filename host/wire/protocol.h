#pragma once
// The wire protocol between the host and the web extension that lives in each
// web process. Everything both sides agree on is written down here, so the two
// ends cannot drift apart.
//
// A connection is a Unix stream socket. Every message is one frame:
//
//   u32 length      bytes that follow (type + payload), little endian
//   u8  type        FrameType
//   ... payload     as described per type below
//
// Integers are little endian; texts are u32 length + UTF-8 bytes (no zero).
//
//   Hello        ext -> host   u32 version, u32 process id, text token
//   Call         ext -> host   u64 page id, u8 CallKind, text member name,
//                              u16 argument count, that many values
//   Reply        host -> ext   one value: the answer of the innermost call
//   Eval         host -> ext   u32 eval id, u64 page id, u8 wait mode, text script
//                              (0 no answer, 1 EvalDone, 2 EvalDone when idle)
//   EvalDone     ext -> host   u32 eval id
//   PageAttached ext -> host   u64 page id (a page of this web process exists)
//   PageDetached ext -> host   u64 page id (that page is gone)
//   DocumentReady ext -> host  u64 page id (its main document has been parsed;
//                              sent on the connection, so the host knows it
//                              before any call the page makes afterwards)
//
// A value is u8 ValueKind followed by: nothing (undefined, null), f64 (number),
// u8 (boolean), or text (string; object and array as JSON text).
//
// The first frame of a connection must be a Hello with this version and the
// token the host handed to the extension; the host drops any other connection
// without a word. After that the extension sends Call frames and blocks until
// the matching Reply. While the host works on a call it may send Eval frames;
// the extension runs each at once and, when asked to, answers EvalDone. Calls
// made by such a script nest: the host answers them before it expects the
// EvalDone. Eval frames for pages that are not in a call are sent without
// waiting and run when the web process next looks at its socket; one that
// arrives while a call of that process waits runs after the outermost call
// has returned, so its calls never interleave with the waiting one. The host
// may also wait for such a script (wait mode 2, a notice that must have run
// before the sending call returns): the extension answers EvalDone once it
// has run it, at once when no call of its process is open, else after the
// outermost one has returned.
//
// Since a script for an idle page and a call can be on their way at the same
// moment, neither end may block on a write alone: while a frame waits for
// room in the socket, each end reads what the other sends and handles it
// afterwards, in the order it came (see WriteAll in frame_io.h).
#include <cstddef>
#include <cstdint>

namespace orvex::bridge {

inline constexpr uint32_t kProtocolVersion = 3;

// Frames larger than this end the connection: nothing a page can send or
// receive legitimately comes close, and it bounds what a broken peer can make
// the other side allocate.
inline constexpr uint32_t kMaxFrameLength = 512u * 1024u * 1024u;

inline constexpr size_t kFrameHeaderSize = 5;  // u32 length + u8 type

enum class FrameType : uint8_t {
  Hello = 1,
  Call = 2,
  Reply = 3,
  Eval = 4,
  EvalDone = 5,
  PageAttached = 6,
  PageDetached = 7,
  DocumentReady = 8,
};

// How a page reached the member: as a function, or by reading or writing a
// global property.
enum class CallKind : uint8_t { Function = 0, Getter = 1, Setter = 2 };

enum class ValueKind : uint8_t {
  Undefined = 0,
  Null = 1,
  Number = 2,
  String = 3,
  Boolean = 4,
  Object = 5,  // JSON text
  Array = 6,   // JSON text
};

inline constexpr uint8_t kMaxValueKind = static_cast<uint8_t>(ValueKind::Array);

// The start-up data the host hands to the web extension through WebKit's
// initialisation user data, a GVariant of kStartupDataType:
//   u   protocol version
//   s   socket path
//   s   token
//   s   package scheme
//   s   media endpoint ("http://127.0.0.1:<port>/<secret>"), or empty
//   as  trusted origins
//   a(syi) members: name, flags (kMember*), declared argument count
inline constexpr char kStartupDataType[] = "(ussssasa(syi))";
inline constexpr char kMemberListType[] = "a(syi)";

inline constexpr uint8_t kMemberFunction = 1;
inline constexpr uint8_t kMemberGetter = 2;
inline constexpr uint8_t kMemberSetter = 4;

}  // namespace orvex::bridge
