/*
 * Wraps libsodium for the server's secrets: Argon2id password hashes, random passwords and session
 * tokens, the BLAKE2b digest under which a token is kept, and a comparison in constant time.
 * hash_password, needs_rehash and decoy_hash all read their cost through hash_cost, which reads
 * the environment on each call, so the tests' minimum cost applies to all three alike.
 */
#include "server/secrets.h"

#include <sodium.h>

#include <cstdlib>

#include "common/errors.h"

namespace server {

HashCost hash_cost() {
  const char* e = std::getenv("KALVO_SERVER_ARGON2");
  if (e != nullptr && std::string_view(e) == "minimum")
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
  return kHashCost;
}

std::string hash_password(std::string_view password) {
  const HashCost cost = hash_cost();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.ops, cost.memory,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    common::stop("a password cannot be hashed (out of memory)");
  // crypto_pwhash_str_alg writes a zero-terminated text that fits in crypto_pwhash_STRBYTES, so
  // the std::string is built up to its terminator.
  return out;
}

bool verify_password(const std::string& hash, std::string_view password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool needs_rehash(const std::string& hash) {
  const HashCost cost = hash_cost();
  return crypto_pwhash_str_needs_rehash(hash.c_str(), cost.ops, cost.memory) != 0;
}

const std::string& decoy_hash() {
  // A function-local static is built once, on the first call, so the first login for an unknown
  // account also pays for making this hash.
  static const std::string h = hash_password(random_token());
  return h;
}

std::string random_password() {
  static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyz23456789A";
  std::string p;
  // randombytes_uniform(32) draws each index evenly from the 32 characters, and 16 draws of 5 bits
  // each give the 80 bits.
  for (int i = 0; i < 16; ++i) p += kAlphabet[randombytes_uniform(32)];
  return p;
}

std::string random_token() {
  unsigned char b[32];
  randombytes_buf(b, sizeof b);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, b, sizeof b);
  return hex;
}

std::string token_hash(std::string_view token) {
  unsigned char h[32];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

bool same_secret(std::string_view a, std::string_view b) {
  // A difference in length returns at once, and two empty texts never count as equal.
  if (a.size() != b.size() || a.empty()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace server
