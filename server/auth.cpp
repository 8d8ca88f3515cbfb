#include "auth.h"

#include <sodium.h>

#include <new>
#include <semaphore>

#include "parse.h"

namespace auth {

namespace {

// Each hash takes crypto_pwhash_MEMLIMIT_INTERACTIVE (64 MiB): two at a
// time bound the memory that logins can make the server take.
std::counting_semaphore<2> g_hashing(2);

struct Hashing {
  Hashing() { g_hashing.acquire(); }
  ~Hashing() { g_hashing.release(); }
};

// Checked against when a name has no hash, so that an unknown name takes
// as long as a wrong password.
const std::string& stand_in() {
  static const std::string h = hash_password("not a password of anyone");
  return h;
}

}  // namespace

bool start() { return sodium_init() >= 0; }

std::string hash_password(std::string_view password) {
  Hashing h;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::bad_alloc();
  return out;
}

bool check_password(const std::string& hash, std::string_view password) {
  const bool real = !hash.empty() && hash.size() < crypto_pwhash_STRBYTES;
  const std::string& h = real ? hash : stand_in();
  Hashing g;
  const bool ok = crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
  return real && ok;
}

std::string token() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char out[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

std::string join_code() {
  std::string code;
  for (size_t i = 0; i < parse::kCodeLength; ++i)
    code += parse::kCodeAlphabet[randombytes_uniform(uint32_t(parse::kCodeAlphabet.size()))];
  return code;
}

std::string digest(std::string_view secret) {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace auth
