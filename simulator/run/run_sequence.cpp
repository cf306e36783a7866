// The run sequence of kalvo. One run advances every herd of the class by one year:
// the first run builds the base population from PARAM.TXT alone; every later run loads the
// saved state, applies the student's decisions, simulates the year up to the virtual date,
// evaluates all animals, writes the reports and saves the state for the next run.
//
// The steps below run in a fixed order because one random stream serves the whole run: the
// same files give the same run only if every phase draws in this order. Every file the run
// writes is staged and put in place in one journaled commit when the whole run has succeeded,
// so a run that stops on bad input, or is killed, leaves the working directory as it was or as
// the whole run leaves it. Every input is read, and checked, by the steps up to the evaluation;
// a check of the directory (kalvo --check) takes those same steps and stops there, so it
// reports the first fault exactly as the run would.
#include "simulator/run/run_sequence.h"

#include <array>
#include <string>
#include <utility>

#include "common/file_names.h"
#include "common/files.h"
#include "common/freeform.h"
#include "simulator/dynamics/base_herd.h"
#include "simulator/dynamics/calving.h"
#include "simulator/dynamics/mating_outcomes.h"
#include "simulator/dynamics/new_animals.h"
#include "simulator/dynamics/record_merge.h"
#include "simulator/genetics/evaluation.h"
#include "simulator/genetics/inbreeding.h"
#include "simulator/genetics/reliability.h"
#include "simulator/herd/database.h"
#include "simulator/herd/genotyping.h"
#include "simulator/herd/intake.h"
#include "simulator/herd/state_files.h"
#include "simulator/report/reports.h"
#include "simulator/report/run_account.h"
#include "simulator/setup/calendar.h"
#include "simulator/setup/context.h"
#include "simulator/setup/genome_params.h"
#include "simulator/setup/params.h"

namespace run {

namespace {

// The banner: KALVO in block letters, five lines of 50 characters.
constexpr std::array<const char*, 5> kBanner = {
    "   XX   XX     XXX     XX        XX   XX    XXXXX ",
    "   XX  XX     XX XX    XX        XX   XX   XX   XX",
    "   XXXXX     XX   XX   XX        XX   XX   XX   XX",
    "   XX  XX    XXXXXXX   XX         XX XX    XX   XX",
    "   XX   XX   XX   XX   XXXXXXX     XXX      XXXXX ",
};

void write_banner(std::ostream& console) {
  for (const char* line : kBanner) console << common::FreeLine().add(line).str() << '\n';
  console << " \n";
  console << common::FreeLine().add("       Quorval v4.9").str() << '\n';
  console << " \n";
}

// What the steps up to the evaluation do: read every input and play out the year (a run, a
// check), or only read (read_later_run).
enum class Steps { kYear, kReadsOnly };

// Steps 2 to 8: everything the run reads (PARAM.TXT, the saved state, the decision files) is
// read and checked, in the run's order, and the year is played out up to the evaluation. Returns
// the pedigree of the animal table, which the evaluation goes on with (none with kReadsOnly).
genetics::Pedigree read_and_play_out_the_year(const std::filesystem::path& dir, setup::Context& ctx,
                                              herd::Database& db, Steps steps = Steps::kYear) {
  const bool play = steps == Steps::kYear;
  // 2. Parameters; the stream starts at seed0 + the run counter of PARAM.TXT.
  ctx.par = setup::read_params((dir / common::kParamFile).string());
  ctx.first_run = ctx.par.iyear == 1;
  ctx.iyear = ctx.par.iyear;
  ctx.seed = ctx.par.seed;
  // A class whose directory holds GENOME.TXT is genomic (its first run builds the genome).
  if (std::filesystem::exists(dir / common::kGenomeParamFile))
    ctx.genome = setup::read_genome_params((dir / common::kGenomeParamFile).string());

  if (ctx.first_run && !play) return {};

  // 3. First-run test; a later run loads the saved state. Every input file is looked for
  // before anything is read, so a missing one is named at once.
  if (!ctx.first_run) {
    herd::check_later_run_files(dir, ctx.genome.has_value());
    herd::load_run_state(dir, db, ctx);
    herd::load_animals(dir, db, ctx);
    herd::load_sire_dam_lists(dir, db, ctx);
    herd::load_trend(dir, db, ctx);
    if (ctx.genome) {
      herd::load_genome(dir, db, ctx);
      herd::load_genotypes(dir, db, ctx);
    }
  }

  // 4. The per-herd summaries are the report's own: each herd's is made afresh in step 15.

  // 5. Virtual date of this run.
  setup::set_run_date(ctx);

  // 6. The base population, or the new year's herd-year effects and the decisions.
  if (ctx.iyear <= 1) {
    dynamics::generate_base_population(db, ctx);
  } else {
    herd::load_effects(dir, db, ctx);
    herd::apply_yearlings(db, ctx, dir);
    herd::apply_matings(db, ctx, dir);
  }

  // 7. The pedigree of the animal table, for the relationships here and the evaluation.
  genetics::Pedigree pedigree;
  if (play) {
    pedigree = genetics::read_pedigree(db, db.nanim);
    genetics::relationship_pass(db, pedigree);
  }

  // 8. The year's matings: new animals' genetic values, last year's calves, pregnancies,
  // calvings, disposals, and the year's records merged with the saved ones.
  if (ctx.iyear > 1) {
    if (play) dynamics::draw_new_animal_values(db, ctx);
    herd::load_calves(dir, db, ctx);
    if (play) dynamics::process_matings(db, ctx);
    dynamics::merge_saved_records(db, ctx, dir);
    // A genomic class's genotype tests of the year: the AI sires, herd 1's orders, the rule of
    // the other herds.
    herd::apply_genotyping(db, ctx, dir);
    if (!play) return pedigree;
    // The dam list and the matings are used up once the account has noted herd 1's dams left
    // without a mating; their memory goes back before the evaluation's is claimed.
    report::note_unmated_dams(db);
    herd::release_used_lists(db);
  } else {
    herd::apply_genotyping(db, ctx, dir);
  }
  return pedigree;
}

}  // namespace

void run_kalvo(const std::filesystem::path& dir, std::ostream& console, std::ostream* account,
               int threads) {
  // 1. Banner.
  write_banner(console);

  // 2 to 8. The inputs, and the year up to the evaluation.
  setup::Context ctx;
  ctx.threads = threads;
  herd::Database db;
  genetics::Pedigree pedigree = read_and_play_out_the_year(dir, ctx, db);
  const int nherds = ctx.par.nherds;
  common::Staging out(dir);

  // 9. Genetic evaluation of all animals (the pedigree's memory goes to its rounds); 10. calves
  // in order of birth.
  genetics::evaluate(db, ctx, std::move(pedigree), console);
  dynamics::order_calves(db, nherds);

  // 11. Sire and dam lists for the next decisions.
  herd::save_sire_dam_lists(out, db, ctx);

  // 12. Inbreeding of all animals and of this year's young stock, over the pedigree read again
  // from the animal table (its rows are as the evaluation had them).
  pedigree = genetics::read_pedigree(db, db.nanim);
  genetics::append_young_stock(pedigree, db, nherds);
  genetics::relationship_pass(db, pedigree);

  // 13. Records as held; 14. reliabilities.
  herd::save_records(out, db);
  genetics::compute_reliabilities(db, ctx.par);

  // 15, 16. Herd report, exports, sires report and the trend file.
  report::write_reports(db, ctx, out);

  // 17. The state for the next run.
  herd::save_calves(out, db, ctx);
  herd::save_effects(out, db, ctx);
  herd::save_animals(out, db);
  if (db.genome) {
    herd::save_genome(out, db, ctx);
    herd::save_genotypes(out, db, ctx);
  }
  herd::save_records_for_next_run(out, db);

  // 18. RUN.SYS with the next run's number; 19. PARAM.TXT likewise.
  herd::save_run_state(out, db, ctx);
  out.create(common::kParamFile).raw(setup::params_text(ctx.par, ctx.iyear + 1, ctx.digits));

  // 20. The decision files are used up. The first run of a classic class leaves no GENOME.SYS or
  // GENOTYPES.SYS of an earlier class in the directory (one started again from run 1 without its
  // GENOME.TXT).
  out.remove_at_commit(common::kMatingsFile);
  out.remove_at_commit(common::kYearlingsFile);
  if (db.genome) out.remove_at_commit(common::kGenotypingFile);
  if (ctx.first_run && !ctx.genome)
    for (const char* genomic : {common::kGenomeFile, common::kGenotypesFile})
      if (std::filesystem::exists(dir / genomic)) out.remove_at_commit(genomic);
  out.commit();

  // 21. The account of the run, for the person at the console.
  if (account) report::write_run_account(db, ctx, out.staged(), *account);
}

void check_kalvo(const std::filesystem::path& dir, std::ostream& console) {
  // The files of an interrupted run are put in place by the next run before it reads anything;
  // a check, which writes nothing, cannot read what the run would read.
  if (std::filesystem::exists(dir / common::kJournalFile))
    common::stop_in_file(common::kJournalFile, 0,
                         "an interrupted run's files are not all in place yet; the next run of "
                         "kalvo puts them in place before it reads anything");
  setup::Context ctx;
  herd::Database db;
  read_and_play_out_the_year(dir, ctx, db);
  console << "kalvo: the files of the class are in order for run " << ctx.iyear << '\n';
}

void read_later_run(const std::filesystem::path& dir) {
  setup::Context ctx;
  herd::Database db;
  read_and_play_out_the_year(dir, ctx, db, Steps::kReadsOnly);
}

}  // namespace run
