// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Notes on paper, for a PDF file or a printer: one after another, the date as
// a heading, the mood as a small line under it, the text in a readable serif
// and the page number at the foot of every page. Needs a QGuiApplication (fonts).
#include <filesystem>

#include "journal_files/journal_export.h"

class QPagedPaintDevice;

namespace penwick {

struct PaperOptions {
  // The emotion and sentiment under each date.
  bool mood = true;
};

// Lays the notes of `source` out on `device`, from its first page. Painting
// may run off the window's thread. Returns false when `progress` stopped it;
// throws std::runtime_error when the device cannot be painted on.
bool printNotes(const NoteSource& source, QPagedPaintDevice& device, const PaperOptions& options = {},
                const ExportProgress& progress = {});

// A PDF file of the notes, A4 or Letter as the locale measures, written as
// every export is (exportNotes): complete under `target` or not at all.
bool exportPdf(const NoteSource& source, const std::filesystem::path& target, const PaperOptions& options = {},
               const ExportProgress& progress = {});

// Any export form: PDF here, the others through exportNotes.
bool exportAny(const NoteSource& source, const std::filesystem::path& target, ExportFormat format,
               const PaperOptions& options = {}, const ExportProgress& progress = {});

}  // namespace penwick
