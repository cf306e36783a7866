// The names of the files of a class directory, of the files the tools write beside it, and of a
// course's own files. Each name is defined here once; every program and tool refers to it by
// its constant, so no two places can spell one file two ways.
#pragma once

#include <cstdint>
#include <string>

namespace common {

// ---- What the instructor writes -----------------------------------------------------------------
inline constexpr const char* kParamFile = "PARAM.TXT";
// The genome of a genomic class; a class without it is classic.
inline constexpr const char* kGenomeParamFile = "GENOME.TXT";

// ---- The saved state of a class between two runs ------------------------------------------------
inline constexpr const char* kRunFile = "RUN.SYS";
inline constexpr const char* kPedigreeFile = "PEDIGREE.SYS";
inline constexpr const char* kSimvalFile = "SIMVAL.SYS";
inline constexpr const char* kSiresFile = "SIRES.SYS";
inline constexpr const char* kDamsFile = "DAMS.SYS";
inline constexpr const char* kCalvesFile = "CALVES.SYS";
inline constexpr const char* kRecordsFile = "RECORDS.SYS";
inline constexpr const char* kEffectsFile = "EFFECTS.SYS";
inline constexpr const char* kEvolFile = "EVOL.SYS";
// A genomic class's genomes (binary, common/genome_file.h).
inline constexpr const char* kGenomeFile = "GENOME.SYS";
// A genomic class's genotyped animals and their genomic PTAs (common/genotype_files.h).
inline constexpr const char* kGenotypesFile = "GENOTYPES.SYS";

// ---- What a run writes for the users: the exports (the reports are named below) -----------------
inline constexpr const char* kCensusFile = "CENSUS.SYS";
inline constexpr const char* kCowsCsvFile = "COWS.CSV";

// ---- The decisions: what matings writes and the next run of kalvo reads -------------------------
inline constexpr const char* kYearlingsFile = "YEARLINGS.TXT";
inline constexpr const char* kMatingsFile = "MATINGS.TXT";
// A genomic class: the genotype tests ordered for herd 1 (common/genotype_files.h).
inline constexpr const char* kGenotypingFile = "GENOTYPING.TXT";
// The matings dialogue's work file, which keeps every mating entered so far.
inline constexpr const char* kJokerFile = "JOKER.TXT";

// ---- The mating advice --------------------------------------------------------------------------
inline constexpr const char* kAdviceFile = "ADVICE.TXT";
inline constexpr const char* kPlanFile = "PLAN.CSV";

// ---- The commit's own files ---------------------------------------------------------------------
// The journal of a commit and the lock file of a class directory.
inline constexpr const char* kJournalFile = ".kalvo-journal";
inline constexpr const char* kLockFile = ".kalvo-lock";

// ---- The dashboard's files ----------------------------------------------------------------------
inline constexpr const char* kDashboardPage = "dashboard.html";
inline constexpr const char* kTrendCsvFile = "EVOL.csv";
inline constexpr const char* kCensusCsvFile = "CENSUS.csv";

// ---- A course's own files (kalvo-server), beside its class directories --------------------------
inline constexpr const char* kCourseDatabase = "course.db";
inline constexpr const char* kPasswordsFile = "passwords.csv";
// The printable login slips of a new course, written once beside passwords.csv.
inline constexpr const char* kLoginSlipsFile = "login-slips.html";

// ---- The reports --------------------------------------------------------------------------------
// The herd report of herd `herd` written by run `run`: "h" + the last three digits of the herd
// + "yr" + the last two digits of the run + ".txt", for example h001yr07.txt.
std::string herd_report_name(std::int32_t herd, std::int32_t run);
// The sires report written by run `run`: "Sires" + the last two digits of the run + ".txt",
// for example Sires05.txt in run 105.
std::string sires_report_name(std::int32_t run);

}  // namespace common
