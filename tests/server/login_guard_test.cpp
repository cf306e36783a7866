// What guards the login and the connections, on their own and without a clock or a thread: the
// hash queue's order (fair between sources, one check per account, bounded), the slow-down by
// source, the pre-sessions of the login form, and the share of connections per address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/connection_policy.h"
#include "server/hash_queue.h"
#include "server/login_guard.h"

namespace server {
namespace {

// The ids in the order the queue lets them start, each done before the next is taken.
std::vector<std::uint64_t> drained(FairQueue& q) {
  std::vector<std::uint64_t> out;
  while (auto next = q.pop()) {
    out.push_back(next->id);
    q.done(next->account);
  }
  return out;
}

TEST(FairQueue, TakesTheSourcesInTurn) {
  FairQueue q(100);
  // A storm of 6 from one address, the first of them running; then a login from each of two
  // other addresses: they wait for no more of the storm's.
  for (std::uint64_t id = 1; id <= 6; ++id) q.push(id, "10.0.0.66", "s" + std::to_string(id));
  const auto first = q.pop();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 1u);
  q.done(first->account);
  q.push(7, "10.0.0.1", "ann");
  q.push(8, "10.0.0.2", "ben");
  EXPECT_EQ(drained(q), (std::vector<std::uint64_t>{7, 8, 2, 3, 4, 5, 6}));
  // And round again: each source in turn, whatever their number of jobs.
  q.push(9, "b", "x9");
  q.push(10, "b", "x10");
  q.push(11, "a", "x11");
  q.push(12, "c", "x12");
  EXPECT_EQ(drained(q), (std::vector<std::uint64_t>{11, 9, 12, 10}));
}

TEST(FairQueue, NeverTwoChecksOfOneAccountAtOnce) {
  FairQueue q(100);
  q.push(1, "a", "ann");
  q.push(2, "b", "ann");
  q.push(3, "b", "ben");
  const auto first = q.pop();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 1u);
  // Ann's check runs: b's check of ann waits, and b's check of ben goes first.
  const auto second = q.pop();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, 3u);
  EXPECT_FALSE(q.pop());
  q.done("ann");
  const auto third = q.pop();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->id, 2u);
}

TEST(FairQueue, SourcesWithoutFailuresGoFirst) {
  FairQueue q(100);
  // A storm from three addresses whose logins failed, then a student's right away.
  for (std::uint64_t id = 1; id <= 6; ++id)
    q.push(id, "storm" + std::to_string(id % 3), "s" + std::to_string(id), false);
  q.push(7, "10.0.0.1", "ann", true);
  EXPECT_EQ(drained(q), (std::vector<std::uint64_t>{7, 3, 1, 2, 6, 4, 5}));
}

TEST(FairQueue, WhenFullTheSourceHoldingMostGivesWay) {
  FairQueue q(4);
  for (std::uint64_t id = 1; id <= 4; ++id) EXPECT_TRUE(q.push(id, "storm", "x").accepted);
  // The storm's own next check is turned away; a newcomer's takes the storm's newest place.
  EXPECT_FALSE(q.push(5, "storm", "x").accepted);
  const FairQueue::Admission a = q.push(6, "ann's", "ann");
  EXPECT_TRUE(a.accepted);
  ASSERT_TRUE(a.dropped);
  EXPECT_EQ(*a.dropped, 4u);
  EXPECT_TRUE(q.push(7, "ben's", "ben").accepted);
  EXPECT_EQ(q.size(), 4u);
  // Two sources of two each: neither gives way to the other.
  EXPECT_FALSE(q.push(8, "ann's", "ann").accepted);
}

// Times in milliseconds.
constexpr std::int64_t kSecond = 1000;

// An attempt whose check's turn comes at `t` and fails there: whether it was checked.
bool fails(LoginGuard& g, const std::string& source, const std::string& login, std::int64_t t) {
  if (!g.turn(source, login, t).go) return false;
  g.failed(source, login, t);
  return true;
}

TEST(LoginGuard, CountsBeforeTheCheckAndBySource) {
  LoginGuard g;
  const std::int64_t t = 1'000'000 * kSecond;
  // 40 attempts at one account from one address, checked one after another as the queue runs
  // them: 5 are checked, the rest slowed.
  int checked = 0;
  for (int i = 0; i < 40; ++i) checked += fails(g, "6.6.6.6", "instructor", t);
  EXPECT_EQ(checked, LoginGuard::kAccountFailures);
  EXPECT_FALSE(g.arrival("6.6.6.6", "instructor", t).go);
  EXPECT_FALSE(g.clean("6.6.6.6"));
  // The same account from another address is not slowed.
  EXPECT_TRUE(g.arrival("10.0.0.1", "instructor", t).go);
  EXPECT_TRUE(g.clean("10.0.0.1"));
  // Other accounts from the first address: up to 20 failures of the address in all.
  for (int i = 0; i < 20; ++i) checked += fails(g, "6.6.6.6", "s" + std::to_string(i), t);
  EXPECT_EQ(checked, LoginGuard::kSourceFailures);
  const LoginGuard::Verdict slowed = g.arrival("6.6.6.6", "new", t);
  EXPECT_FALSE(slowed.go);
  EXPECT_EQ(slowed.seconds, 1);
  // The wait doubles with each failure past the free ones, from the last failure, a whole
  // second however the seconds fall; past the free ones, one check at a time.
  EXPECT_EQ(g.arrival("6.6.6.6", "new", t + 999).seconds, 1);
  EXPECT_TRUE(g.turn("6.6.6.6", "new", t + kSecond).go);
  EXPECT_TRUE(g.arrival("6.6.6.6", "other", t + kSecond).go);  // arriving is not counted...
  EXPECT_FALSE(g.turn("6.6.6.6", "other", t + kSecond).go);    // ...but its turn waits
  g.failed("6.6.6.6", "new", t + kSecond);
  EXPECT_EQ(g.arrival("6.6.6.6", "new", t + kSecond).seconds, 2);
  EXPECT_EQ(g.arrival("6.6.6.6", "new", t + 2 * kSecond + 500).seconds, 1);
  // A quiet quarter of an hour, and the address starts afresh.
  EXPECT_TRUE(g.arrival("6.6.6.6", "instructor", t + (2 + LoginGuard::kForget) * kSecond).go);
}

TEST(LoginGuard, ChecksRunningAtOnceCountWithTheFailures) {
  LoginGuard g;
  const std::int64_t t = 2'000'000 * kSecond;
  for (int i = 0; i < 18; ++i) ASSERT_TRUE(fails(g, "lab", "s" + std::to_string(i), t));
  // Two checks running, one failure short: a third waits for them.
  EXPECT_TRUE(g.turn("lab", "ann", t).go);
  EXPECT_TRUE(g.turn("lab", "ben", t).go);
  EXPECT_FALSE(g.turn("lab", "carol", t).go);
  // A right password clears the source: the others go on.
  g.succeeded("lab", "ann");
  EXPECT_TRUE(g.clean("lab"));
  EXPECT_TRUE(g.turn("lab", "carol", t).go);
  g.failed("lab", "ben", t);
  g.failed("lab", "carol", t);
  for (int i = 0; i < 18; ++i) EXPECT_TRUE(fails(g, "lab", "s" + std::to_string(i), t));
  EXPECT_FALSE(g.arrival("lab", "dora", t).go);
}

TEST(LoginGuard, AClassBehindOneGatewayGetsIn) {
  // 200 right passwords from one address, two checks at a time (the pool's threads): none
  // slowed, each success keeping the way clear.
  LoginGuard g;
  const std::int64_t t = 3'000'000 * kSecond;
  int in = 0;
  for (int i = 0; i < 200; i += 2) {
    const std::string a = "s" + std::to_string(i), b = "s" + std::to_string(i + 1);
    ASSERT_TRUE(g.turn("gateway", a, t).go);
    ASSERT_TRUE(g.turn("gateway", b, t).go);
    g.succeeded("gateway", a);
    g.succeeded("gateway", b);
    in += 2;
  }
  EXPECT_EQ(in, 200);
}

TEST(PreSessions, BindTheFormToItsCookie) {
  PreSessions p;
  const std::int64_t t = 3'000'000;
  const auto [token, csrf] = p.open("10.0.0.1", t);
  EXPECT_EQ(p.csrf(token, t), csrf);
  EXPECT_NE(token, csrf);
  EXPECT_EQ(p.csrf(csrf, t), "");  // the form's token is no cookie
  EXPECT_EQ(p.csrf(std::string(64, 'a'), t), "");
  EXPECT_EQ(p.csrf(token, t + PreSessions::kLifetime + 1), "");  // expired
  p.close(token);
  EXPECT_EQ(p.csrf(token, t), "");
}

TEST(PreSessions, OneAddressKeepsOnlyItsNewest) {
  PreSessions p;
  const std::int64_t t = 4'000'000;
  const auto ann = p.open("10.0.0.1", t);
  std::vector<std::string> flood;
  for (std::size_t i = 0; i < PreSessions::kPerSource + 5; ++i)
    flood.push_back(p.open("6.6.6.6", t).first);
  EXPECT_EQ(p.csrf(flood.front(), t), "");
  EXPECT_NE(p.csrf(flood.back(), t), "");
  EXPECT_EQ(p.csrf(ann.first, t), ann.second);  // another address's flood leaves hers alone
}

TEST(ConnectionShare, ANewcomerAlwaysFindsASlot) {
  const struct {
    unsigned held, in_use, capacity, per_address;
    bool may;
  } cases[] = {
      {0, 0, 256, 64, true},      {0, 255, 256, 64, true},  // a newcomer, while one slot is free
      {0, 256, 256, 64, false},                             // none free
      {64, 100, 256, 64, false},                            // its own limit
      {100, 100, 256, 256, true},                           // alone: as many as it likes
      {12, 243, 256, 64, true},                             // 12 of 243, 13 free: one more
      {13, 243, 256, 64, false},                            // as many as are free: no more
  };
  for (const auto& c : cases)
    EXPECT_EQ(may_connect(c.held, c.in_use, c.capacity, c.per_address), c.may)
        << c.held << " of " << c.in_use << " of " << c.capacity;
}

TEST(ConnectionShare, SeventeenAddressesLeaveRoom) {
  // Seventeen addresses open connections in turn until each is turned away: they stop with
  // slots free, and a newcomer then gets a browser's six connections.
  const unsigned capacity = 256;
  std::vector<unsigned> held(17, 0);
  unsigned in_use = 0;
  for (bool opened = true; opened;) {
    opened = false;
    for (unsigned& h : held)
      if (may_connect(h, in_use, capacity, 64)) {
        ++h;
        ++in_use;
        opened = true;
      }
  }
  EXPECT_LT(in_use, capacity);
  unsigned newcomer = 0;
  while (may_connect(newcomer, in_use, capacity, 64)) ++newcomer, ++in_use;
  EXPECT_GE(newcomer, 6u);
}

}  // namespace
}  // namespace server
