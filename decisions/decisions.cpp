// The automatic matings of a class and the other herds' matings added to a student's file.
#include "decisions/decisions.h"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "common/freeform.h"
#include "common/layouts.h"

namespace decisions {

namespace {

struct Sire {
  std::int32_t id = 0;
  double pta_milk = 0;
};

// The AI sires of SIRES.SYS (the yearling bulls that follow them are left out).
std::vector<Sire> sires_on_offer(const std::filesystem::path& dir) {
  std::vector<Sire> sires;
  for (const common::SireLine& s : common::read_ai_sires(dir)) sires.push_back({s.id(), s.pta[0]});
  if (sires.empty()) common::stop_in_file(common::kSiresFile, 0, "no AI sire listed");
  return sires;
}

// The dams of DAMS.SYS per herd, in file order (the cows of every herd come before the heifers).
std::map<std::int32_t, std::vector<std::int32_t>> read_dams(const std::filesystem::path& dir) {
  std::map<std::int32_t, std::vector<std::int32_t>> dams;
  common::read_dams(dir, std::nullopt, [&](const common::DamLine& d, bool, const auto&) {
    dams[d.herd()].push_back(d.id());
  });
  return dams;
}

// Chooses the sire of each dam in turn. One chooser serves a whole file, so the generator and
// the turn run on from herd to herd.
class Chooser {
 public:
  Chooser(std::vector<Sire> sires, std::uint64_t seed)
      : sires_(std::move(sires)), state_(seed * 2862933555777941757ULL + 3037000493ULL) {
    for (std::size_t i = 1; i < sires_.size(); ++i)
      if (sires_[i].pta_milk > sires_[best_].pta_milk) best_ = i;
  }

  // The matings of one herd's dams, at most 99.
  std::vector<common::Mating> mate(std::int32_t herd, const std::vector<std::int32_t>& ids,
                                   Strategy strategy) {
    std::vector<common::Mating> out;
    for (std::int32_t id : ids) {
      if (static_cast<int>(out.size()) >= common::kMaxFileMatingsPerHerd) break;
      std::size_t s = turn_++ % sires_.size();
      if (strategy == Strategy::kBest) {
        s = best_;
      } else if (strategy == Strategy::kRandom) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        s = static_cast<std::size_t>((state_ >> 33) % sires_.size());
      }
      out.push_back({herd, sires_[s].id, id});
    }
    return out;
  }

 private:
  std::vector<Sire> sires_;
  std::uint64_t state_;
  std::size_t turn_ = 0;
  std::size_t best_ = 0;
};

// The lines of `text`, each with its own line end (LF, CR LF or a CR alone, as the reader takes
// them), so that they can be written back byte for byte.
std::vector<std::string> raw_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) common::stop_in_file(path.filename().string(), 0, "cannot be read");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<Strategy> strategy_named(std::string_view name) {
  if (name == "best") return Strategy::kBest;
  if (name == "random") return Strategy::kRandom;
  if (name == "cycle") return Strategy::kCycle;
  return std::nullopt;
}

void write_every_herd(const std::filesystem::path& dir, Strategy strategy, std::uint64_t seed,
                      bool force) {
  if (!force)
    for (const char* name : {common::kYearlingsFile, common::kMatingsFile})
      if (std::filesystem::exists(dir / name))
        common::stop_in_file(name, 0,
                             "the file exists (decisions written by matings?) and is left as it "
                             "is; give --force to replace it");
  Chooser chooser(sires_on_offer(dir), seed);
  const auto dams = read_dams(dir);
  std::vector<common::Mating> matings;
  for (const auto& [h, ids] : dams)
    for (const common::Mating& m : chooser.mate(h, ids, strategy)) matings.push_back(m);
  common::Staging out(dir);
  common::write_matings(out.create(common::kMatingsFile), matings);
  common::write_yearlings(out.create(common::kYearlingsFile), common::Promotion{});
  out.commit();
}

OtherHerdsAdded add_other_herds(const std::filesystem::path& dir, Strategy other,
                                std::uint64_t seed, std::optional<Strategy> herd1) {
  Chooser chooser(sires_on_offer(dir), seed);
  const auto dams = read_dams(dir);
  OtherHerdsAdded added;
  common::Staging out(dir);
  // The matings of the herds of `dams` other than herd 1, below `below` (0: all), that have no
  // line in the file yet.
  std::set<std::int32_t> in_file;
  auto other_herds_below = [&](std::int32_t below) {
    std::vector<common::Mating> lines;
    for (const auto& [h, ids] : dams) {
      if (h < 2 || in_file.count(h) || (below != 0 && h >= below)) continue;
      in_file.insert(h);
      const auto mated = chooser.mate(h, ids, other);
      lines.insert(lines.end(), mated.begin(), mated.end());
      ++added.herds;
      added.matings += static_cast<int>(mated.size());
    }
    return lines;
  };

  const std::filesystem::path path = dir / common::kMatingsFile;
  if (std::filesystem::exists(path)) {
    added.kept_student_file = true;
    const std::string text = read_bytes(path);
    const std::vector<std::string> lines = raw_lines(text);
    // The herd of each mating and the line its read starts on; the line that ends the list.
    auto in = common::Reader::from_text(text, common::kMatingsFile);
    common::skip_matings_header(in);
    std::map<long, std::int32_t> starts;  // first line of a mating -> its herd
    long next_start = 2, end_line = 0;
    std::int32_t last_herd = 0;
    for (;;) {
      const common::Mating m = common::read_mating(in);
      if (m.herd == 0) {
        end_line = next_start;
        break;
      }
      if (m.herd < last_herd)
        common::stop_in_file(common::kMatingsFile, in.line_number(),
                             "herd " + std::to_string(m.herd) + " follows herd " +
                                 std::to_string(last_herd) +
                                 "; the herds of the file come in increasing order");
      last_herd = m.herd;
      in_file.insert(m.herd);
      starts.emplace(next_start, m.herd);
      next_start = in.line_number() + 1;
    }
    common::LineWriter& matings = out.create(common::kMatingsFile);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const long number = static_cast<long>(i) + 1;
      std::vector<common::Mating> before;
      if (number == end_line) {
        before = other_herds_below(0);
      } else if (const auto s = starts.find(number); s != starts.end()) {
        before = other_herds_below(s->second);
      }
      for (const common::Mating& m : before) matings.line(common::mating_line(m));
      matings.raw(lines[i]);
    }
  } else {
    std::vector<common::Mating> matings;
    if (herd1)
      if (const auto h = dams.find(1); h != dams.end())
        matings = chooser.mate(1, h->second, *herd1);
    const std::vector<common::Mating> others = other_herds_below(0);
    matings.insert(matings.end(), others.begin(), others.end());
    common::write_matings(out.create(common::kMatingsFile), matings);
    if (!std::filesystem::exists(dir / common::kYearlingsFile))
      common::write_yearlings(out.create(common::kYearlingsFile), common::Promotion{});
  }
  out.commit();
  return added;
}

}  // namespace decisions
