#pragma once

namespace bplus {

inline constexpr char kEtx = 0x03;
inline constexpr char kEnq = 0x05;
inline constexpr char kDle = 0x10;
inline constexpr char kXon = 0x11;
inline constexpr char kXoff = 0x13;
inline constexpr char kNak = 0x15;

// Sequence numbers are the digits '0'..'9', shared by both directions.
inline constexpr int kSequenceCount = 10;
inline char seqDigit(int seq) { return static_cast<char>('0' + seq); }
inline int nextSeq(int seq) { return (seq + 1) % kSequenceCount; }

}  // namespace bplus
