// Passwords, session tokens and their comparison, with libsodium: Argon2id password hashes,
// random tokens from the system's generator, and comparisons in constant time.
#pragma once

#include <string>
#include <string_view>

namespace server {

// Argon2id cost: 19 MiB of memory and 2 passes (one lane, as libsodium always computes), the
// first line of OWASP's Password Storage Cheat Sheet for Argon2id. On this project's 2-core
// machine a hash takes about 30 ms, so that 200 students logging in within the same second all
// get in within a few seconds (bench/README.md); libsodium's interactive limits (64 MiB, 2
// passes) took four times as long for no gain that OWASP asks for. The least cost libsodium
// allows when the environment variable KALVO_SERVER_ARGON2 is "minimum" (the tests' setting;
// never for a real course).
struct HashCost {
  unsigned long long ops = 0;
  std::size_t memory = 0;
};
inline constexpr HashCost kHashCost{2, 19 * 1024 * 1024};
HashCost hash_cost();

// crypto_pwhash_str of `password` (Argon2id at hash_cost(), random salt), computed on the
// calling thread; the text stored in the database. The logins' checks go through the queue of
// server/hash_queue.h.
std::string hash_password(std::string_view password);
bool verify_password(const std::string& hash, std::string_view password);
// Whether `hash` was made with other parameters than hash_cost()'s (or cannot be read): the
// encoded hash carries its own, so an older hash still verifies, and is made anew at the login.
bool needs_rehash(const std::string& hash);
// A hash of no password, checked when the login does not exist so that the answer takes as
// long as for one that does.
const std::string& decoy_hash();

// A password of 16 characters from 32 that cannot be mistaken for each other (80 bits).
std::string random_password();
// 256 random bits, as 64 hexadecimal digits.
std::string random_token();
// What the database keeps of a session token: its BLAKE2b hash, in hexadecimal.
std::string token_hash(std::string_view token);
// Equal texts, compared in time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace server
