// nyx-export: a capture file as EDF+ or CSV (see README.md).
//
//   nyx-export [OPTIONS] CAPTURE OUTPUT
//
// Exit status: 0 written; 2 bad command line; 3..7 as export.h lists them.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "export.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "nyx-export: %s (see --help)\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes a capture file (NyxData.txt, CR LF or LF) as EDF+ or CSV.", "nyx-export"};
    std::string capture, output, format, start;
    std::vector<std::string> scales;
    nyxexport::Options options;
    bool measuresCsv = false, firstEdition = false, secondEdition = false;
    app.add_option("CAPTURE", capture, "the capture file")->required();
    app.add_option("OUTPUT", output, "the file to write (.edf or .csv)")->required();
    app.add_option("--format", format, "edf or csv (default: from OUTPUT's extension)");
    app.add_flag("--measures", measuresCsv, "write the per-second measures (CSV) instead of the samples");
    app.add_flag("--first-edition", firstEdition, "with --measures: CAPTURE holds 13-byte first-edition frames");
    app.add_flag("--second-edition", secondEdition, "with --measures: CAPTURE holds 7-byte frames");
    app.add_option("--start", start, "start date and time \"YYYY-MM-DD HH:MM:SS\" (default: CAPTURE's modification time)");
    app.add_option("--patient", options.patientName, "patient name (EDF+ patient field)");
    app.add_option("--patient-code", options.patientCode, "patient code (EDF+ patient field)");
    app.add_option("--recording", options.recording, "text for the EDF+ recording field");
    app.add_option("--technician", options.technician, "technician (EDF+ recording field)");
    app.add_option("--equipment", options.equipment, "equipment (EDF+ recording field)");
    app.add_option("--scale", scales,
                   "LABEL=LO:HI[:UNIT]: digital 0..255 of channel LABEL is LO..HI UNIT (default 0..255 counts); "
                   "repeatable");
    app.footer(
        "Channels: EEG, EMG, EKG, RESP, STATUS at 128 Hz; RESIST 50 and RESIST 51 at the rate the device sends\n"
        "each (64 Hz when they alternate), else at 128 Hz holding the last value.\n"
        "Exit status: 0 written; 2 bad command line; 3 CAPTURE missing or unreadable; 4 not a capture file;\n"
        "5 a trailing partial frame (the whole frames were written); 6 OUTPUT cannot be written;\n"
        "7 EDF asked of a build without EDFlib.\n"
        "--measures: one row a whole second (band powers, heart and breathing rate with beat and breath\n"
        "times, resistance, status, EEG spectrum 1..64 Hz in dB); either edition, told by its frames unless\n"
        "--first-edition or --second-edition says; a file cut short or with a bad line gives the seconds\n"
        "before it and exit status 5.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        return Usage(e.what());
    }

    std::string error;
    for (const std::string& s : scales) {
        nyxexport::Scale sc;
        if (!nyxexport::ParseScale(s, &sc, &error)) return Usage(error);
        options.scales.push_back(sc);
    }
    if (!start.empty()) {
        if (!nyxexport::ParseDateTime(start, &options.start, &error)) return Usage(error);
        options.haveStart = true;
    }
    if (format.empty()) {
        const size_t dot = output.find_last_of('.');
        format = dot == std::string::npos ? "" : Lower(output.substr(dot + 1));
        if (format != "edf" && format != "csv")
            return Usage("cannot tell the format from \"" + output + "\": name it .edf or .csv, or give --format");
    }
    format = Lower(format);
    if (format != "edf" && format != "csv") return Usage("--format is edf or csv, not \"" + format + "\"");
    if (firstEdition && secondEdition) return Usage("--first-edition and --second-edition exclude each other");
    if ((firstEdition || secondEdition) && !measuresCsv) return Usage("--first-edition and --second-edition go with --measures");
    if (measuresCsv) {
        if (format != "csv") return Usage("--measures writes CSV");
        const measures::Edition edition = firstEdition    ? measures::Edition::kFirst
                                          : secondEdition ? measures::Edition::kSecond
                                                          : measures::Edition::kAuto;
        const nyxexport::Result r = nyxexport::ExportMeasures(capture, output, edition);
        if (r.status != nyxexport::Status::kOk) std::fprintf(stderr, "nyx-export: %s\n", r.message.c_str());
        if (r.status == nyxexport::Status::kOk || r.status == nyxexport::Status::kPartialFrame)
            std::printf("%zu seconds of measures written to %s\n", r.secondsWritten, output.c_str());
        return static_cast<int>(r.status);
    }

    const nyxexport::Result r = format == "edf" ? nyxexport::ExportEDF(capture, output, options)
                                                : nyxexport::ExportCSV(capture, output, options);
    if (r.status != nyxexport::Status::kOk) {
        std::fprintf(stderr, "nyx-export: %s\n", r.message.c_str());
        return static_cast<int>(r.status);
    }
    std::printf("%zu frames written to %s\n", r.framesWritten, output.c_str());
    return 0;
}
