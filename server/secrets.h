// Passwords, session tokens and their comparison, with libsodium: Argon2id password hashes,
// random tokens from the system's generator, and comparisons in constant time.
#pragma once

#include <string>
#include <string_view>

namespace server {

// Argon2id cost. The interactive limits of libsodium unless the environment variable
// KALVO_SERVER_ARGON2 is "minimum" (the tests' setting; never for a real course).
struct HashCost {
  unsigned long long ops = 0;
  std::size_t memory = 0;
};
HashCost hash_cost();

// crypto_pwhash_str of `password` (Argon2id, random salt); the text stored in the database.
// At most one hash per core is computed at once, whatever the number of requests, so the
// memory each takes stays bounded; the hashes run at a lower priority than the pages.
std::string hash_password(std::string_view password);
bool verify_password(const std::string& hash, std::string_view password);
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
