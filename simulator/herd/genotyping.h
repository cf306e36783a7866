// The genotyping of a genomic class. Every AI sire is genotyped as he enters, as breeding
// companies genotype their bulls: the base AI sires at the first run, a promoted yearling bull at
// his promotion. The manager of herd 1 orders tests of her cows, heifers, yearling bulls and
// calves in GENOTYPING.TXT between two runs; each herd after herd 1 follows the course's rule
// of GENOME.TXT for its yearling heifers. A test ordered after run n - 1 is made at run n, whose
// evaluation is the first to take the genotype: a calf of run n - 1 is a yearling by then, a
// heifer mated at run n a cow; a heifer left unmated and a yearling bull not promoted have left
// the herd and are not tested.
//
// Genotypes belong to genomes, which follow an animal through every list it passes (calf,
// yearling, heifer, cow; yearling bull, AI sire): a genome is marked with the run of its test,
// and GENOTYPES.SYS keeps the marks from run to run in GENOME.SYS's order of genomes.
#pragma once

#include <filesystem>

#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace herd {

// The lines GENOTYPES.SYS holds after a run: one per genome of GENOME.SYS (animal rows, yearling
// bulls, heifers, calves), as RUN.SYS counts them.
std::int64_t genotypes_lines(const Database& db, const setup::Context& ctx);

// Reads GENOTYPES.SYS of a later run of a genomic class (after load_genome) into
// db.last_genotypes and marks the genome of every line genotyped in its run. A line that is not
// the animal its place names (an animal row's herd and ID as PEDIGREE.SYS holds them; a yearling
// bull, a heifer, a calf where the lists hold one), or a genotyped calf that died, is a Stop
// naming GENOTYPES.SYS and the line. A genomic class that started before genotyping has no
// GENOTYPES.SYS: it goes on with none of its animals genotyped but its AI sires.
void load_genotypes(const std::filesystem::path& dir, Database& db, const setup::Context& ctx);

// This run's genotype tests, once the intake has entered the mated heifers and the promoted
// bulls and the yearlings are loaded (a later run), or the base population is made (the first):
// every AI sire not yet genotyped; herd 1's orders of GENOTYPING.TXT in a later run, when the
// directory holds one (db.genotyping.ordered); the other herds' rule on their live yearling
// heifers. An order that names another herd than herd 1, an animal the last run did not list as
// herd 1's cow, heifer, yearling bull or live calf, one genotyped already, or an animal twice, is a
// Stop naming GENOTYPING.TXT and the line; a GENOTYPING.TXT in a classic class is a Stop too.
// No draw.
void apply_genotyping(Database& db, const setup::Context& ctx, const std::filesystem::path& dir);

// Writes GENOTYPES.SYS for the next run, once the evaluation and the reliabilities are done and
// the sire and dam lists saved: a line per genome of GENOME.SYS, with what the animal is in the
// lists, its herd and ID, the run of its genotype, its PTAs and their reliability (a young
// animal's are its parent average's, as the herd report shows them).
void save_genotypes(common::Staging& staging, const Database& db, const setup::Context& ctx);

}  // namespace herd
