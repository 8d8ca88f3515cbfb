// Secrets: teachers' passwords (Argon2id, libsodium), the random tokens of
// learners and sessions and the join codes, and the digests by which the
// database knows a token without holding it.
#pragma once
#include <string>
#include <string_view>

namespace auth {

// Starts libsodium; false when it cannot.
bool start();
// The Argon2id string of a password, salted; throws std::bad_alloc when
// the memory the hash needs is not there.
std::string hash_password(std::string_view password);
// Whether the password is the one hashed; the time it takes does not tell
// whether `hash` was a real one (pass "" for a name that has none).
bool check_password(const std::string& hash, std::string_view password);
// 32 random bytes, base64url without padding (43 characters).
std::string token();
// A join code: 8 of the letters and digits that cannot be taken for one another.
std::string join_code();
// SHA-256, the 32 bytes.
std::string digest(std::string_view secret);
// Equal, in time that does not depend on where they differ.
bool same(std::string_view a, std::string_view b);

}  // namespace auth
