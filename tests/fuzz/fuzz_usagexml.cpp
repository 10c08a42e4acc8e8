// The usage XML reader and the tables made from what it read; the reading in
// two parts must come to the same tables as the reading in one.
#include "FuzzInput.h"

#include "report/UsageXml.h"
#include "report/UsageXmlReading.h"

namespace {

QStringList tables(const CrvC_ReportData &report)
{
    QStringList lines;
    CrvC_UsageXml::appendTables(report, lines);
    lines << QString::number(report.reportConfigDataCount) << QString::number(report.reportPinDataCount);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = CorvidFuzz::writeInput(QStringLiteral("design_usage.xml"), data, size);
    CrvC_ReportData whole;
    const bool read = CrvC_UsageXml::readUsageXml(path, whole);

    CrvC_UsageXmlReading reading(path, 1);
    reading.readRest();
    reading.readStart();
    CrvC_ReportData parts;
    if (reading.finish(parts) != read || tables(parts) != tables(whole))
        __builtin_trap();
    return 0;
}
