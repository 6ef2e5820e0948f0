#pragma once
// The copy-data protocol between X clients: constants shared by the sender and
// the receiver. docs/copy-data.md describes it for authors of other programs.
//
//   1. The sender writes the bytes into a property of type _ORVEX_COPYDATA,
//      format 8, on the target window (first piece PropModeReplace, the rest
//      PropModeAppend) under a property name unique to its connection.
//   2. It sends the target a ClientMessage, format 32, type _ORVEX_COPYDATA,
//      data.l = { version, tag, property atom, byte count, 0 }.
//   3. The receiver reads the property with delete = True and hands the bytes on.
//   4. The sender waits, bounded, for PropertyNotify (PropertyDelete) of that
//      property; it deletes the property itself when the wait runs out.
#include <cstddef>
#include <cstdint>

namespace orvex::x11 {

inline constexpr const char* kCopyDataAtomName = "_ORVEX_COPYDATA";
inline constexpr const char* kCopyDataPropertyPrefix = "_ORVEX_COPYDATA_";
inline constexpr uint32_t kCopyDataVersion = 1;

// Pieces written per request are as large as the server accepts (about 16 MiB
// with BIG-REQUESTS, else 256 KiB): every append makes the server copy the
// whole property again. No server accepts less than this.
inline constexpr std::size_t kCopyDataMinPieceBytes = std::size_t{16} * 1024;
// Beyond this the sender refuses and the receiver ignores the transfer: an X
// property lives in the server's memory, and the receiver holds the bytes
// several times over while it reads, converts and hands them on.
inline constexpr std::size_t kCopyDataMaxBytes = std::size_t{16} * 1024 * 1024;
inline constexpr int kCopyDataDefaultTimeoutMs = 2000;

// Slots of ClientMessage data.l (format 32).
enum CopyDataSlot {
  kSlotVersion = 0,
  kSlotTag = 1,
  kSlotProperty = 2,
  kSlotLength = 3,
  kSlotReserved = 4
};

}  // namespace orvex::x11
