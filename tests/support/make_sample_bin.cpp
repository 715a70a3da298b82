// Writes the sample database shipped in data/samples: a small but complete container with two
// SDBs (one stored compressed), favourite groups and one UBI, built from the byte builder.
//
//   vexo_make_sample OUT.bin

#include "support/bin_builder.h"

#include <cstdio>
#include <string>

using namespace vexo::testsupport;

namespace {

// main fills these rows by position and every number is unsigned, so reordering the fields would
// still compile and silently shift the values.
struct Channel {
    const char* name;
    unsigned programNumber, videoPid, audioPid, type, freeToAir;
};

struct Transponder {
    const char* name;
    unsigned frequency, symbolRate, polarization, fec;
    std::vector<Channel> channels;
};

struct Orbit {
    const char* name;
    unsigned angle, east, lnb;
    std::vector<Transponder> transponders;
};

// Flattens the orbit tree into the image's lists of satellites, carriers and services, which refer
// to each other by index. Indices follow listing order, so inserting a channel shifts every later
// service and the hand-written numbers in main.
Image buildImage(const std::vector<Orbit>& orbits) {
    Image image;
    image.initials = "VXO";
    for (unsigned i = 0; i < 16; ++i) {
        Lnb l;
        l.freq1 = 9750;
        l.freq2 = 10600;
        l.lnbType = 2; // universal
        l.tone22k = 2;
        // The first four LNBs get inputs 1 to 4, the other twelve 0; the orbits in main use LNBs 0
        // to 2.
        l.diseqcInput = i < 4 ? i + 1 : 0;
        l.switchType = i < 4 ? 2 : 0;
        image.lnbs.push_back(l);
    }
    for (std::size_t s = 0; s < orbits.size(); ++s) {
        const Orbit& o = orbits[s];
        Satellite sat;
        sat.name = o.name;
        sat.angle = o.angle;
        sat.east = o.east;
        sat.lnbIndex = o.lnb;
        // Counts from 1, while satelliteIndex below counts from 0: the first orbit has position 1
        // and index 0.
        sat.position = static_cast<std::uint32_t>(s + 1);
        sat.carrierCount = static_cast<std::uint32_t>(o.transponders.size());
        image.satellites.push_back(sat);
        for (const Transponder& t : o.transponders) {
            Carrier c;
            c.name = t.name;
            c.frequency = t.frequency;
            c.symbolRate = t.symbolRate;
            c.polarization = t.polarization;
            c.fec = t.fec;
            c.lnbIndex = o.lnb;
            c.satelliteIndex = static_cast<std::uint32_t>(s);
            // Read before this carrier's services are appended, so it is the index of the first
            // one. The second Astra carrier gets 3 with a count of 2, covering services 3 and 4.
            c.firstService = static_cast<std::uint32_t>(image.services.size());
            c.serviceCount = static_cast<std::uint32_t>(t.channels.size());
            const auto carrierIndex = static_cast<std::uint32_t>(image.carriers.size());
            image.carriers.push_back(c);
            for (const Channel& ch : t.channels) {
                Service v;
                v.name = ch.name;
                v.programNumber = ch.programNumber;
                v.carrierIndex = carrierIndex;
                v.videoPid = ch.videoPid;
                v.audioPid = ch.audioPid;
                // Radio has no video PID to use, so the audio PID takes its place: Bayern 3 gets
                // 3001, Das Erste 101.
                v.pcrPid = ch.videoPid != 0x2000 ? ch.videoPid : ch.audioPid;
                v.serviceType = ch.type;
                v.freeToAir = ch.freeToAir;
                image.services.push_back(v);
            }
        }
    }
    // Fillers as the program writes them: the built-in default satellite, renamed.
    for (std::size_t s = orbits.size(); s < 85; ++s) {
        Satellite filler;
        // Numbering starts at 1 after the real satellites: Europe has three, so its fillers run
        // from NewSat 1 to NewSat 82.
        filler.name = "NewSat " + std::to_string(s - orbits.size() + 1);
        filler.notFactoryDefault = 1;
        filler.east = 0;
        filler.angle = 0;
        image.satellites.push_back(filler);
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.bin\n", argv[0]);
        return 2;
    }
    // One above the largest 13-bit PID, 0x1FFF, so no real stream can have it. buildImage compares
    // against the same literal; change both together.
    const unsigned none = 0x2000;
    Image europe = buildImage({
        {"Astra 1",
         192,
         1,
         0,
         {{"11.362 H",
           11362,
           22000,
           0,
           2,
           {{"Das Erste", 28106, 101, 102, 1, 1},
            {"Kinderkanal", 28008, 1201, 1202, 1, 1},
            {"Bayern 3", 28400, none, 3001, 2, 1}}},
          {"12.109 H",
           12109,
           27500,
           0,
           3,
           {{"Movie Prime", 4, 511, 512, 1, 0}, {"Sport Live", 9, 255, 256, 1, 0}}}}},
        {"Hot Bird",
         130,
         1,
         1,
         {{"10.992 V",
           10992,
           27500,
           1,
           2,
           {{"Notizie 24", 3401, 401, 402, 1, 1},
            {"Radio Uno", 3402, none, 403, 2, 1},
            {"Musica", 3403, 404, 405, 1, 1}}}}},
        {"Thor",
         8,
         0,
         2,
         {{"10.778 V", 10778, 24500, 1, 3, {{"Nordic News", 101, 601, 602, 1, 1}}}}},
    });
    europe.groups[0].tvName = "News";
    europe.groups[0].tvActive = 1;
    // Members are service indices in listing order: 0 is Das Erste, 5 Notizie 24 and 8 Nordic
    // News.
    europe.groups[0].tvMembers = {0, 5, 8};
    europe.groups[0].radioName = "Radio";
    europe.groups[0].radioActive = 1;
    europe.groups[0].radioMembers = {2, 6};
    europe.groups[1].tvName = "Family";
    europe.groups[1].tvActive = 1;
    europe.groups[1].tvLocked = 1;
    europe.groups[1].tvMembers = {1};
    // Membership is held twice, in the group's lists and as one bit per group in each service, so
    // this must name every TV and radio member of group 0.
    for (std::size_t i : {0u, 5u, 8u, 2u, 6u})
        europe.services[i].favouriteMask |= 1u << 0;
    europe.services[1].favouriteMask |= 1u << 1;
    europe.services[1].unlocked = 0; // member of a locked group
    // Holds each of the nine service indices once: free TV channels, then the two with freeToAir
    // 0, then radio.
    europe.order = std::vector<std::uint16_t>{0, 1, 5, 7, 8, 3, 4, 2, 6};

    Image test = buildImage({
        {"Eutelsat",
         70,
         1,
         0,
         {{"11.471 H", 11471, 30000, 0, 4, {{"Test Card", 1, 33, 34, 1, 1}}}}},
    });

    Container file;
    file.initials = "VXO";
    file.sdbs = {entry("Europe", europe), entry("Test", test, true)};
    UbiBlock ubis;
    Ubi home;
    // Comes to 0x3200008B: the four low terms give 0x8B and 50 sits in the top byte.
    home.settings = 1u | 1u << 1 | 2u << 2 | 1u << 7 | 50u << 24; // summer time, +01:00, 50 %
    home.osdLanguage = "ENG";
    home.parentalCode = 0;
    ubis.ubis.emplace_back("Home", home);
    file.ubis = ubis;
    writeFile(argv[1], file.bytes());
    return 0;
}
