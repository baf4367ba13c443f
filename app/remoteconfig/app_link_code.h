#pragma once
// The phone app's link code: the credentials "user:password@cloudId" scrambled into a text
// that the phone app (and the download page it opens) turns back into the three values.
// The camera's network status page and the recorder's system information page put it into
// the query of the link their QR codes carry. The constants below are shared with the
// phone-side decoder; changing one breaks every code already printed or shown.

#include <cstddef>

namespace AppLinkCode {

// the longest plain text taken; longer ones are cut to it
constexpr int kMaxPlainBytes = 511;
// what out must hold: six sum symbols, two symbols per plain byte, the terminator
constexpr int kMaxCodeChars = 6 + 2 * kMaxPlainBytes + 1;

// The 64 symbols, in the order the decoder indexes them; none needs escaping in a query.
extern const char kAlphabet[65];
// The mask byte of position i is the low eight bits of trunc(kMaskScale * sin(i * kMaskStep)).
constexpr double kMaskStep = 0.7;
constexpr double kMaskScale = 1000.0;
// Position i first loses (i % kOffsetBlock) from its byte.
constexpr int kOffsetBlock = 7;

// the mask byte of a position
unsigned char maskByte(int position);

} // namespace AppLinkCode

// Writes the code of user ":" password "@" cloudId (cut to 511 bytes), terminated, into out
// (at least AppLinkCode::kMaxCodeChars) and returns its length, 6 + 2 n. Null texts count
// as empty; a null out gives -1.
int makeAppLinkCode(const char *cloudId, const char *user, const char *password, char *out);
