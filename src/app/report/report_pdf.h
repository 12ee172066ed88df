#pragma once
// The installation report on A4 pages: headings, label and value rows, the
// filter table (its header repeated on every page), the band map drawn as
// vectors, and a footer with the tool's version and "Page i of n". Text stays
// text, so a search finds every channel and the serial number. Long texts
// wrap, at word boundaries where they can, and continue on the next page.

#include <QByteArray>
#include <optional>
#include <string>

#include "report/installation_report.h"

QByteArray renderReportPdf(const InstallationReport& report);

// Renders the report and replaces `path` only once the whole file is on disk.
// Nothing on success; otherwise the system's reason.
std::optional<std::string> writeReportPdf(const std::string& path, const InstallationReport& report);
