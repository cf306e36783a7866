// True breeding values in a classic and in a genomic class. A classic class draws an animal's
// breeding values whole: from the additive genetic matrix for a base animal, as the parents'
// average plus Mendelian sampling for the others. A genomic class draws in the same way, with
// the same draws of the run's stream, only the polygenic part, from (1 - share) x that matrix;
// the animal's genome adds its QTL value. So the two classes of one seed share every other draw.
#pragma once

#include "simulator/herd/database.h"
#include "simulator/random/vec.h"
#include "simulator/setup/params.h"

namespace dynamics {

// The matrix breeding values are drawn from: vg in a classic class, (1 - share) x vg in a
// genomic one.
rnd::Mat4 drawn_matrix(const herd::Database& db, const setup::Params& p);

// What an animal passes on of the drawn part: its true breeding values in a classic class, its
// polygenic values in a genomic one.
rnd::Vec4 drawn_values(const herd::Database& db, int a);

// Sets animal a's true breeding values from its drawn part `x`: x itself in a classic class; in
// a genomic one x is its polygenic part, kept with its genome (which the animal must have), and
// its breeding values are its QTL value plus x.
void set_true_values(herd::Database& db, int a, const rnd::Vec4& x);

// Animal a's true breeding values.
rnd::Vec4 true_values(const herd::Database& db, int a);

// Animals a and b exchange their true breeding values, with their genomes and polygenic values
// in a genomic class.
void exchange_true_values(herd::Database& db, int a, int b);

}  // namespace dynamics
