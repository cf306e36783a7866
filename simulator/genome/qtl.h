// The QTL of a genomic class and the part of the true breeding values they give. Each QTL has a
// four-trait effect per copy of its allele 1, drawn as a correlated normal vector with the
// covariance of the additive genetic matrix. The effects are then rescaled, by one 4 x 4
// transformation, so that the covariance matrix of the founders' QTL values equals share x the
// additive genetic matrix exactly: whitened by the inverse Cholesky factor of the covariance the
// drawn effects give, then coloured by the Cholesky factor of the target. The founders' mean is
// subtracted, so the base population's QTL values average 0 as its breeding values always did.
// An animal's QTL value is the sum over the QTL of its copies of allele 1 times the effects.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "simulator/genome/stream.h"
#include "simulator/random/vec.h"

namespace genome {

struct QtlEffects {
  std::vector<rnd::Vec4> effect;  // of QTL k (in locus order), traits 1..4 at [1..4]
  rnd::Vec4 center{};             // the founders' mean of the sums

  // The QTL value of an animal with `counts[k]` copies of allele 1 at QTL k: for each trait the
  // sum over k in order of counts[k] x effect, less the center.
  rnd::Vec4 value(std::span<const std::uint8_t> counts) const;
};

// The effects of `qtl` QTL, each L z with L the Cholesky factor of `vg` and z four normal
// deviates, in QTL order.
std::vector<rnd::Vec4> draw_effects(const rnd::Mat4& vg, int qtl, Stream& stream);

// The effects `drawn` rescaled so that the covariance (divisor n) of the QTL values of the n
// founders whose allele counts are `counts` (founder after founder, one count per QTL) equals
// `target`, and centred on the founders' mean. Nothing when the drawn effects give the founders
// QTL values whose covariance is singular (too few QTL segregate among them).
std::optional<QtlEffects> scale_effects(const std::vector<rnd::Vec4>& drawn,
                                        std::span<const std::uint8_t> counts,
                                        const rnd::Mat4& target);

// The covariance matrix (divisor n) of the founders' QTL values under `effects`, for the checks.
rnd::Mat4 founder_covariance(const QtlEffects& effects, std::span<const std::uint8_t> counts);

}  // namespace genome
