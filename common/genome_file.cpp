/*
 * Writes and reads back a binary genome file with a CRC-32 trailer. The head holds the build
 * settings, the map, the root haplotypes, the QTL effects and centres, the animal counts and the
 * total segment count. One pair of haplotypes per genome follows, then four polygenic values per
 * animal, then the checksum. The writer must be given exactly the genomes and segments its head
 * counts before finish. The reader checks every count and value as it reads, and its finish
 * confirms the totals, the checksum and the end of the file.
 */
#include "common/genome_file.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/errors.h"
#include "common/file_names.h"

namespace common {

namespace {

constexpr std::string_view kMagic = "KALVOGEN";
// What the layout's fields can hold: a segment names its locus and its root in 16 bits each.
constexpr std::int64_t kMaxLociOnChromosome = 65'535;
constexpr std::int64_t kMaxRoots = 65'535;
constexpr std::int64_t kMaxChromosomes = 1'000;
// The largest int32, so a count passing `count` fits the int32 it is returned as.
constexpr std::int64_t kMaxCount = 2'147'483'647;
// Bytes handed to the file or read from it at a time.
constexpr std::size_t kChunk = 1 << 20;

[[noreturn]] void refuse(const std::string& what) {
  stop_in_file(kGenomeFile, 0, what);
}

// Continues a running CRC-32 over `size` more bytes.
std::uint32_t crc_of(std::uint32_t crc, const char* data, std::size_t size) {
  return static_cast<std::uint32_t>(
      crc32_z(crc, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

// 64 loci to a word, rounded up: 100 loci take 2 words, 128 take 2, 129 take 3.
std::size_t words_of(std::int64_t loci) {
  return static_cast<std::size_t>((loci + 63) / 64);
}

}  // namespace

// ---- The writer --------------------------------------------------------------------------------

// The values are encoded into a small buffer, handed to the file's writer a piece at a time; the
// file's writer keeps the checksum of every byte it hands to the file.
struct GenomeFileWriter::Impl {
  // The buffer is flushed once it reaches kPiece, so twice that covers most appends without
  // regrowth.
  explicit Impl(LineWriter& file) : out(file) { buffer.reserve(2 * kPiece); }
  static constexpr std::size_t kPiece = 1 << 16;
  LineWriter& out;
  std::string buffer;
  std::int64_t expected = 0;
  std::int64_t written = 0;
  std::int64_t animals = 0;
  std::uint64_t segments_expected = 0;
  std::uint64_t segments_written = 0;

  void flush() {
    out.raw(buffer);
    buffer.clear();
  }
  // Pieces handed to the file are at least kPiece bytes, except the last.
  void bytes(const void* data, std::size_t n) {
    buffer.append(static_cast<const char*>(data), n);
    if (buffer.size() >= kPiece) flush();
  }
  // An unsigned whole number, lowest byte first.
  template <class T>
  void little_endian(T v) {
    char b[sizeof(T)];
    // Bytes are split out by shifting, so the file is little-endian whatever the host's byte
    // order.
    for (std::size_t k = 0; k < sizeof(T); ++k) b[k] = static_cast<char>((v >> (8 * k)) & 0xffu);
    bytes(b, sizeof(T));
  }
  void u8(std::uint8_t v) { bytes(&v, 1); }
  void u64(std::uint64_t v) { little_endian(v); }
  void u32(std::uint32_t v) { little_endian(v); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  // Many u32 at once, straight into the buffer.
  void words(std::span<const std::uint32_t> v) {
    const std::size_t at = buffer.size();
    buffer.resize(at + 4 * v.size());
    char* b = buffer.data() + at;
    for (const std::uint32_t x : v) {
      for (int k = 0; k < 4; ++k) *b++ = static_cast<char>((x >> (8 * k)) & 0xffu);
    }
    if (buffer.size() >= kPiece) flush();
  }
  // The exact bit pattern is stored, so the reader's bit_cast restores the same double.
  void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
};

// The fields are written in the order read_head reads them; changing one side alone breaks every
// file.
GenomeFileWriter::GenomeFileWriter(Staging& staging, const GenomeHead& head)
    : impl_(std::make_unique<Impl>(staging.create(kGenomeFile))) {
  Impl& w = *impl_;
  w.expected = head.genomes();
  w.animals = head.animals;
  w.bytes(kMagic.data(), kMagic.size());
  w.u32(kGenomeFileVersion);
  const GenomeBuild& b = head.build;
  w.i32(b.chip_snps);
  w.i32(b.qtl);
  w.f64(b.share);
  w.i32(b.ne);
  w.i32(b.generations);
  w.u32(static_cast<std::uint32_t>(b.lengths.size()));
  for (const double l : b.lengths) w.f64(l);
  for (const std::int32_t n : head.loci) w.i32(n);
  for (const double x : head.positions) w.f64(x);
  for (const std::uint8_t f : head.qtl_flags) w.u8(f);
  w.i32(head.roots);
  for (const std::uint64_t bits : head.root_bits) w.u64(bits);
  for (const double e : head.effects) w.f64(e);
  for (const double c : head.centers) w.f64(c);
  for (const std::int32_t n : {head.animals, head.yearlings, head.heifers, head.calves}) w.i32(n);
  // Recorded so finish can compare it with the segments that genome actually received.
  w.u64(head.segments);
  w.segments_expected = head.segments;
}

GenomeFileWriter::~GenomeFileWriter() = default;

// Each genome is the two segment counts followed by the paternal, then the maternal, segments.
void GenomeFileWriter::genome(std::span<const std::uint32_t> paternal,
                              std::span<const std::uint32_t> maternal) {
  Impl& w = *impl_;
  w.u32(static_cast<std::uint32_t>(paternal.size()));
  w.u32(static_cast<std::uint32_t>(maternal.size()));
  w.words(paternal);
  w.words(maternal);
  ++w.written;
  w.segments_written += paternal.size() + maternal.size();
}

void GenomeFileWriter::finish(std::span<const double> polygenic) {
  Impl& w = *impl_;
  // A head whose counts disagree with what was written would produce a file the reader refuses, so
  // it is never written.
  if (w.written != w.expected || w.segments_written != w.segments_expected ||
      static_cast<std::int64_t>(polygenic.size()) != 4 * w.animals)
    internal_error(std::string(kGenomeFile) + " was given " + std::to_string(w.written) +
                   " genomes of " + std::to_string(w.segments_written) + " segments and " +
                   std::to_string(polygenic.size()) + " polygenic values for a head that counts " +
                   std::to_string(w.expected) + " genomes of " +
                   std::to_string(w.segments_expected) + " segments and " +
                   std::to_string(w.animals) + " animals");
  for (const double v : polygenic) w.f64(v);
  w.flush();
  // Every piece reaches the file's writer before its checksum is taken, so the CRC covers all
  // bytes up to the last polygenic value and not itself.
  w.out.flush();
  w.u32(w.out.crc());
  w.flush();
  w.out.close();
}

// ---- The reader --------------------------------------------------------------------------------

struct GenomeFileReader::Impl {
  std::FILE* file = nullptr;
  std::uint64_t file_size = 0;
  std::uint64_t segments_read = 0;
  std::vector<char> buffer;
  // Bytes before `at` are consumed; those from `summed` to `at` are not yet in `crc`.
  std::size_t at = 0;      // next byte of the buffer to read
  std::size_t filled = 0;  // bytes of the buffer filled
  std::size_t summed = 0;  // bytes of the buffer already in the checksum
  std::uint32_t crc = 0;
  GenomeHead head;

  ~Impl() {
    if (file != nullptr) std::fclose(file);
  }
  // Folds the consumed bytes into the checksum before the buffer is overwritten; false when the
  // file has nothing more.
  bool refill() {
    crc = crc_of(crc, buffer.data() + summed, at - summed);
    filled = std::fread(buffer.data(), 1, buffer.size(), file);
    at = 0;
    summed = 0;
    return filled > 0;
  }
  void bytes(void* data, std::size_t n) {
    char* dst = static_cast<char*>(data);
    while (n > 0) {
      // A read may span several refills; running out partway through a value is a Stop.
      if (at == filled && !refill())
        refuse("the file ends early: it was cut short, or is not the genome file of a class");
      const std::size_t k = std::min(n, filled - at);
      std::memcpy(dst, buffer.data() + at, k);
      at += k;
      dst += k;
      n -= k;
    }
  }
  // An unsigned whole number, lowest byte first.
  template <class T>
  T little_endian() {
    unsigned char b[sizeof(T)];
    bytes(b, sizeof(T));
    T v = 0;
    // Rebuilds the value from the highest byte down: bytes 01 02 03 04 give 0x04030201.
    for (std::size_t k = sizeof(T); k-- > 0;) v = static_cast<T>((v << 8) | b[k]);
    return v;
  }
  std::uint64_t u64() { return little_endian<std::uint64_t>(); }
  std::uint32_t u32() { return little_endian<std::uint32_t>(); }
  // The checksum of every byte read so far.
  std::uint32_t crc_of_read() {
    // Marks the bytes as summed so the next refill does not add them a second time.
    crc = crc_of(crc, buffer.data() + summed, at - summed);
    summed = at;
    return crc;
  }
  std::uint8_t u8() {
    std::uint8_t v = 0;
    bytes(&v, 1);
    return v;
  }
  // A count of the layout, from `low` to `high`.
  std::int32_t count(const char* what, std::int64_t low, std::int64_t high) {
    const std::uint32_t v = u32();
    // The uint32 is compared as int64, so a value with its top bit set is above any `high`, not
    // negative.
    if (v < low || v > high)
      refuse(std::string(what) + " is " + std::to_string(v) + "; it must be from " +
             std::to_string(low) + " to " + std::to_string(high));
    return static_cast<std::int32_t>(v);
  }
  double real(const char* what) {
    const double v = std::bit_cast<double>(u64());
    if (!std::isfinite(v)) refuse(std::string(what) + " is not a finite number");
    return v;
  }
  void read_head();
  void read_map();
  void read_haplotype(std::vector<std::uint32_t>& h, std::uint32_t n);
};

// Later parts depend on earlier ones: the map sizes the root bits and QTL flags, and the flags
// size the effects.
void GenomeFileReader::Impl::read_head() {
  char magic[8];
  bytes(magic, sizeof magic);
  if (std::string_view(magic, sizeof magic) != kMagic)
    refuse("the file is not the genome file of a class (it does not start with " +
           std::string(kMagic) + ")");
  const std::uint32_t version = u32();
  if (version != kGenomeFileVersion)
    refuse("the file is of version " + std::to_string(version) + "; this kalvo reads version " +
           std::to_string(kGenomeFileVersion));
  GenomeBuild& b = head.build;
  b.chip_snps = count("the number of SNPs", 1, kMaxCount);
  b.qtl = count("the number of QTL", 0, kMaxCount);
  b.share = real("the share of the QTL");
  b.ne = count("the effective size", 1, kMaxCount);
  b.generations = count("the number of generations", 0, kMaxCount);
  const std::int32_t chromosomes = count("the number of chromosomes", 1, kMaxChromosomes);
  for (int k = 0; k < chromosomes; ++k) {
    b.lengths.push_back(real("a chromosome's length"));
    if (!(b.lengths.back() > 0.0)) refuse("the length of a chromosome is not above 0");
  }
  read_map();
  head.roots = count("the number of root haplotypes", 1, kMaxRoots);
  const std::size_t words = words_of(head.total_loci());
  // Bits past the last locus in a root's final word must be zero: with 100 loci, 2 words leave 28
  // unused bits, so the last word shifted right by 36 must be 0.
  const int unused = static_cast<int>(words * 64 - static_cast<std::size_t>(head.total_loci()));
  for (std::int32_t r = 0; r < head.roots; ++r)
    for (std::size_t w = 0; w < words; ++w) {
      head.root_bits.push_back(u64());
      if (w + 1 == words && unused > 0 && (head.root_bits.back() >> (64 - unused)) != 0)
        refuse("a root haplotype has alleles beyond the last locus");
    }
  std::int64_t qtl = 0;
  for (const std::uint8_t f : head.qtl_flags) qtl += f;
  // Four effects are read for each locus flagged as a QTL.
  for (std::int64_t k = 0; k < 4 * qtl; ++k) head.effects.push_back(real("a QTL effect"));
  for (double& c : head.centers) c = real("a QTL centre");
  head.animals = count("the number of animals", 0, kMaxCount);
  head.yearlings = count("the number of yearling bulls", 0, kMaxCount);
  head.heifers = count("the number of heifers", 0, kMaxCount);
  head.calves = count("the number of calves", 0, kMaxCount);
  head.segments = u64();
  // Every genome takes at least 8 bytes of the file, every segment 4 more.
  if (static_cast<std::uint64_t>(head.genomes()) > file_size / 8 || head.segments > file_size / 4)
    refuse("the file is shorter than the genomes it counts");
}

void GenomeFileReader::Impl::read_map() {
  const std::vector<double>& lengths = head.build.lengths;
  for (std::size_t k = 0; k < lengths.size(); ++k)
    head.loci.push_back(count("the loci of a chromosome", 1, kMaxLociOnChromosome));
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    double last = 0.0;
    for (std::int32_t l = 0; l < head.loci[k]; ++l) {
      const double x = real("a locus's position");
      // Positions must not decrease and must lie from 0 to the chromosome's length; equal
      // neighbours are allowed.
      if (x < last || x > lengths[k])
        refuse("the loci of chromosome " + std::to_string(k + 1) +
               " are not in order of position along it");
      head.positions.push_back(x);
      last = x;
    }
  }
  for (std::int64_t l = 0; l < head.total_loci(); ++l) {
    head.qtl_flags.push_back(u8());
    if (head.qtl_flags.back() > 1) refuse("a locus is neither a SNP (0) nor a QTL (1)");
  }
}

// Each segment is one u32: its start locus in the high 16 bits, its root haplotype in the low 16.
// A start of 0 after the first segment begins the next chromosome.
void GenomeFileReader::Impl::read_haplotype(std::vector<std::uint32_t>& h, std::uint32_t n) {
  if (n == 0) refuse("a haplotype has no segments");
  h.resize(n);
  // The raw bytes are read straight into `h`, then each word is decoded and stored back in host
  // order.
  bytes(h.data(), 4 * static_cast<std::size_t>(n));
  const auto* b = reinterpret_cast<const unsigned char*>(h.data());
  std::size_t chromosome = 0;
  std::uint32_t last = 0;
  for (std::uint32_t k = 0; k < n; ++k, b += 4) {
    const std::uint32_t s = b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
                            (std::uint32_t{b[3]} << 24);
    const std::uint32_t start = s >> 16, root = s & 0xffffu;
    if (k > 0 && start == 0) ++chromosome;
    // Within a chromosome, starts must rise strictly.
    const bool in_order = k == 0 ? start == 0 : start == 0 || start > (last >> 16);
    if (!in_order || chromosome >= head.loci.size() ||
        start >= static_cast<std::uint32_t>(head.loci[chromosome]) ||
        root >= static_cast<std::uint32_t>(head.roots) ||
        (k > 0 && start != 0 && root == (last & 0xffffu)))
      refuse("a haplotype's segments do not cover its chromosomes in order");
    h[k] = s;
    last = s;
  }
  // The segments must reach the last chromosome: loci {3, 2} with starts 0, 2, 0 cover both, while
  // starts 0, 2 stop at the first.
  if (chromosome + 1 != head.loci.size())
    refuse("a haplotype's segments do not cover every chromosome");
}

GenomeFileReader::GenomeFileReader(const std::filesystem::path& dir)
    : impl_(std::make_unique<Impl>()) {
  const std::filesystem::path path = dir / kGenomeFile;
  impl_->file = std::fopen(path.string().c_str(), "rb");
  if (impl_->file == nullptr) refuse("the file does not exist or cannot be read");
  std::error_code error;
  impl_->file_size = std::filesystem::file_size(path, error);
  // A small file is read in one piece.
  impl_->buffer.resize(static_cast<std::size_t>(
      std::min<std::uint64_t>(kChunk, std::max<std::uint64_t>(impl_->file_size, 1))));
  // The head is read and checked at construction, so head() is valid once the reader exists.
  impl_->read_head();
}

GenomeFileReader::~GenomeFileReader() = default;

const GenomeHead& GenomeFileReader::head() const {
  return impl_->head;
}

void GenomeFileReader::genome(std::vector<std::uint32_t>& paternal,
                              std::vector<std::uint32_t>& maternal, bool may_be_empty) {
  Impl& r = *impl_;
  const std::int64_t most = r.head.total_loci();
  const std::uint32_t n0 = static_cast<std::uint32_t>(r.count("a haplotype's segments", 0, most));
  const std::uint32_t n1 = static_cast<std::uint32_t>(r.count("a haplotype's segments", 0, most));
  // Both counts zero, when the caller allows it, is an empty genome; otherwise read_haplotype
  // refuses a haplotype with no segments.
  if (n0 == 0 && n1 == 0 && may_be_empty) {
    paternal.clear();
    maternal.clear();
    return;
  }
  r.read_haplotype(paternal, n0);
  r.read_haplotype(maternal, n1);
  r.segments_read += std::uint64_t{n0} + n1;
}

std::vector<double> GenomeFileReader::finish() {
  Impl& r = *impl_;
  std::vector<double> polygenic;
  // Four polygenic values per animal, matching the writer's finish.
  for (std::int64_t k = 0; k < 4 * std::int64_t{r.head.animals}; ++k)
    polygenic.push_back(r.real("a polygenic value"));
  if (r.segments_read != r.head.segments)
    refuse("the genomes hold " + std::to_string(r.segments_read) + " segments, not the " +
           std::to_string(r.head.segments) + " its head counts");
  // The checksum is taken before the stored value is read, so it covers every byte except the
  // trailer.
  const std::uint32_t crc = r.crc_of_read();
  const std::uint32_t stored = r.u32();
  if (stored != crc)
    refuse("the checksum does not match the file's contents: it was changed or damaged");
  char extra = 0;
  // Any byte left in the buffer or still in the file means the file is longer than its layout.
  if (r.at < r.filled || std::fread(&extra, 1, 1, r.file) == 1)
    refuse("the file holds more than its layout: it was changed or damaged");
  return polygenic;
}

}  // namespace common
