/*
 * Builds a text report on a database from its counts alone, without serialising anything. Each
 * SDB, in tree order, gets a row with its estimated size, followed by the UBI size and the file
 * total. The running total takes sizes before any per-part quartering, and is itself quartered
 * only when the whole file is compressed.
 */
#include "app/bin_report.h"

#include <cstdio>

namespace vexo::app {

namespace {

template <typename... Args> void append(std::string& out, const char* format, Args... args) {
    // snprintf cuts each piece at 255 characters, so a long label is shortened rather than
    // overrunning the buffer.
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    out += text;
}

} // namespace

std::string binFileInformation(const database::Database& db) {
    std::string text = "SDB     Comp\tLNB\tSat\tCar\tSer\tSize(KB/bytes)\n";
    text.append(125, '-');

    // The sizes estimate the container Save would write; compression is guessed at a quarter.
    long total = 24 + 28L * db.sdbCount() + (db.ubiCount() > 0 ? 28 : 0);
    for (const database::Node* root : database::sdbRootsInTreeOrder(db)) {
        const database::StaticDatabase& sdb = db.sdbSlots[root->tag().sdbSlot];
        const long lnbs = sdb.lnbCount;
        const long satellites = static_cast<long>(sdb.satelliteCount());
        const long carriers = static_cast<long>(sdb.carrierCount());
        const long services = static_cast<long>(sdb.serviceCount());
        // One LNB, one satellite, 10 carriers and 100 services give 28 + 8 + 104 + 360 + 3400 =
        // 3900 bytes, shown as 975 if compressed.
        long size = 28 * satellites + 8 * lnbs + 104 + 36 * carriers + 34 * services;
        total += size;
        append(text, "\n%-8s", root->label().c_str());
        if (sdb.compressOnSave) {
            text += "Yes\t";
            size /= 4;
        } else {
            text += "No \t";
        }
        append(text, "%03ld\t%03ld\t%03ld\t%03ld\t%5.2f/%03ld", lnbs, satellites, carriers,
               services, static_cast<double>(size) / 1024.0, size);
    }

    long ubiSize = 28L * static_cast<long>(db.ubiCount());
    total += ubiSize;
    if (db.ubiCompressOnSave)
        ubiSize /= 4;
    append(text, "\n\nUBI size\t\t: %5.2fKB/%ldbytes\n", static_cast<double>(ubiSize) / 1024.0,
           ubiSize);

    if (db.compressWholeFile)
        total /= 4;
    append(text, "Total bin size \t: %5.2fKB/%ldbytes\n", static_cast<double>(total) / 1024.0,
           total);
    text += db.compressWholeFile ? " (Compressed)" : " (Uncompressed)";
    return text;
}

} // namespace vexo::app
