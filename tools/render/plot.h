// The before/after spectrum picture: magnitude in dB over a logarithmic
// frequency axis from 20 Hz to 20 kHz, with the split frequency marked.
#pragma once

#include <string>

#include "framework/errors/error.h"
#include "render/output_file.h"
#include "render/spectrum.h"

namespace quarrion::render {

struct PlotText {
  std::string title;     // e.g. the plug-in and its program
  std::string subtitle;  // e.g. the input file
  double splitHz = 0;    // 0: no marker
  std::string splitLabel;
};

// Draws both spectra and writes the PNG into `file`, reserved for `path`;
// committing it is the caller's.
tessel::Result<void> WritePlot(TempFile& file, const std::string& path, const Spectrum& before,
                               const Spectrum& after, const PlotText& text);

}  // namespace quarrion::render
