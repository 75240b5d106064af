/*
 * Parses song text into a Score and turns a Score into the byte layout described in the header.
 * Parser::run strips comments and blank lines and sends each line to handle by its first word. It
 * keeps the line number, the last row and whether timing was set from line to line. Keywords
 * depend on order: channels and rows before the first pattern, instruments before the channels
 * that name them, patterns before the order entries that name them. finish checks that the song is
 * complete and, for a looping song, derives the row length from the total row count.
 */
#include "music/score.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace music::score {

Pattern& Score::addPattern(int length) {
    Pattern p;
    p.length = length;
    // Every pattern stores rowsPerPattern rows of empty cells even when its length is shorter;
    // only the first `length` rows are played.
    p.rows.assign(static_cast<size_t>(rowsPerPattern), std::vector<Cell>(static_cast<size_t>(channels)));
    patterns.push_back(std::move(p));
    return patterns.back();
}

int Score::totalRows() const {
    int total = 0;
    // Relies on every order entry naming an existing pattern, which the parser checks.
    for (int p : orders) total += patterns[static_cast<size_t>(p)].length;
    return total;
}

std::vector<uint8_t> encodeTrackData(const Score& s) {
    std::vector<uint8_t> out;
    auto put = [&](int32_t v) {
        // Each integer is written as four bytes, least significant first: 300 gives 2C 01 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put(0);
    put(s.channels);
    put(s.rowsPerPattern);
    put(0);
    put(static_cast<int32_t>(s.patterns.size()));
    put(static_cast<int32_t>(s.orders.size()));
    for (const Pattern& p : s.patterns) {
        put(p.length);
        for (const auto& row : p.rows)
            for (const Cell& c : row) out.push_back(c.note);
    }
    for (int o : s.orders) put(o);
    return out;
}

namespace {

constexpr int kMaxChannels = 34;
constexpr int kMaxRows = 128;

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Succeeds only if strtol consumes the whole string, so "12x" fails.
bool toInt(const std::string& s, long& v, int base = 10) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, base);
    return *end == '\0';
}

bool toFloat(const std::string& s, float& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtof(s.c_str(), &end);
    return *end == '\0';
}

// True only when exactly two hex digits start at `at` and end the string, as in "v3F" with `at` =
// 1.
bool isHex2(const std::string& s, size_t at) {
    return s.size() == at + 2 && std::isxdigit(static_cast<unsigned char>(s[at])) &&
           std::isxdigit(static_cast<unsigned char>(s[at + 1]));
}

// "C-4" -> 60, "C#4" -> 61; -1 if not a note.
int parseNote(const std::string& t) {
    // Semitones above C for the letters A..G, indexed by letter minus 'A'.
    static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (t.size() != 3 || t[0] < 'A' || t[0] > 'G' || (t[1] != '-' && t[1] != '#') || !std::isdigit(static_cast<unsigned char>(t[2])))
        return -1;
    // C-4 gives (4+1)*12+0 = 60, and C-0 gives 12. G#9 gives 10*12+7+1 = 128 and is rejected
    // below.
    const int n = (t[2] - '0' + 1) * 12 + kSemis[t[0] - 'A'] + (t[1] == '#');
    return n <= 127 ? n : -1;
}

class Parser {
public:
    Parser(const std::vector<std::string>& known, Score& out) : known_(known), s_(out) {}

    ParseResult run(const std::string& text) {
        // Clears the output so that nothing from a reused Score carries over. The line counter and
        // the other state are not reset, so one Parser handles one text.
        s_ = Score{};
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            ++lineNo_;
            // A comment starts at a '#' at the line's start or after a blank
            // (a '#' inside a token is a sharp: C#4).
            for (size_t i = 0; i < line.size(); ++i)
                if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                    line.erase(i);
                    break;
                }
            // Blank as the word splitter sees it (form feeds and vertical tabs too).
            if (line.find_first_not_of(" \t\r\f\v") == std::string::npos) continue;
            // Errors from handle get a line prefix. Errors from finish concern the whole song and
            // get none.
            if (!handle(line)) return {false, "line " + std::to_string(lineNo_) + ": " + error_};
        }
        if (!finish()) return {false, error_};
        return {true, ""};
    }

private:
    bool fail(const std::string& m) {
        error_ = m;
        return false;
    }

    bool handle(const std::string& line) {
        const std::vector<std::string> w = words(line);
        // A first word that starts with a digit marks a row line. w is never empty here, because
        // blank lines were skipped.
        if (std::isdigit(static_cast<unsigned char>(w[0][0]))) return rowLine(line);
        const std::string& k = w[0];
        if (k == "song") {
            if (w.size() != 2) return fail("song takes one name");
            s_.name = w[1];
            return true;
        }
        if (k == "channels" || k == "rows") {
            long v;
            if (w.size() != 2 || !toInt(w[1], v)) return fail(k + " takes one number");
            // Once a pattern exists these are fixed, because addPattern has sized its cells by
            // them.
            if (!s_.patterns.empty()) return fail(k + " must come before the first pattern");
            const long limit = k == "channels" ? kMaxChannels : kMaxRows;
            if (v < 1 || v > limit) return fail(k + " must be 1.." + std::to_string(limit));
            if (k == "channels") {
                s_.channels = static_cast<int>(v);
                // Resets every channel's setup, so a later channels line discards the channel
                // lines before it.
                s_.setup.assign(static_cast<size_t>(v), ChannelSetup{});
            } else {
                s_.rowsPerPattern = static_cast<int>(v);
            }
            return true;
        }
        if (k == "row_ms" || k == "loop_samples") {
            long v;
            if (w.size() != 2 || !toInt(w[1], v) || v < 1) return fail(k + " takes one positive number");
            // Bounds that keep the row grid's products inside 64 bits: a row
            // of up to 10 s, a loop of up to an hour at 22 050 Hz.
            const long limit = k == "row_ms" ? 10000 : 22050L * 3600;
            if (v > limit) return fail(k + " must be 1.." + std::to_string(limit));
            // Whichever of row_ms and loop_samples comes last decides, since each one sets loop
            // afresh.
            s_.loop = k == "loop_samples";
            loopSamples_ = s_.loop ? v : 0;
            if (!s_.loop) {
                // The row length is kept as a fraction of samples at 22050 Hz: 107 ms gives
                // 2359350/1000, which is 2359.35 samples.
                s_.rowNum = v * 22050;
                s_.rowDen = 1000;
            }
            timing_ = true;
            return true;
        }
        if (k == "instrument") {
            long n;
            // The number must be exactly two characters, such as 03. Instruments must appear in
            // order 00, 01 and so on, so the number equals the index.
            if (w.size() != 3 || w[1].size() != 2 || !toInt(w[1], n)) return fail("instrument takes a two-digit number and a name");
            if (n != static_cast<long>(s_.instruments.size()))
                return fail("instrument " + w[1] + " out of sequence (expected " + std::to_string(s_.instruments.size()) + ")");
            if (std::find(known_.begin(), known_.end(), w[2]) == known_.end()) return fail("unknown instrument '" + w[2] + "'");
            s_.instruments.push_back(w[2]);
            return true;
        }
        if (k == "channel") return channelLine(w);
        if (k == "pattern") {
            long n, len;
            if (w.size() != 3 || !toInt(w[1], n) || !toInt(w[2], len)) return fail("pattern takes a number and a length");
            if (s_.channels == 0 || s_.rowsPerPattern == 0) return fail("channels and rows must come before the first pattern");
            if (n != static_cast<long>(s_.patterns.size()))
                return fail("pattern " + w[1] + " out of sequence (expected " + std::to_string(s_.patterns.size()) + ")");
            if (len < 1 || len > s_.rowsPerPattern) return fail("pattern length must be 1.." + std::to_string(s_.rowsPerPattern));
            s_.addPattern(static_cast<int>(len));
            // Row numbers restart in each pattern.
            lastRow_ = -1;
            return true;
        }
        if (k == "order") {
            if (w.size() < 2) return fail("order takes pattern numbers");
            for (size_t i = 1; i < w.size(); ++i) {
                long p;
                if (!toInt(w[i], p)) return fail("bad pattern number '" + w[i] + "'");
                if (p < 0 || p >= static_cast<long>(s_.patterns.size())) return fail("order names pattern " + w[i] + ", which is not defined");
                // Patterns may repeat in the order list, and several order lines append to the
                // same list.
                s_.orders.push_back(static_cast<int>(p));
            }
            return true;
        }
        return fail("unknown keyword '" + k + "'");
    }

    bool channelLine(const std::vector<std::string>& w) {
        long i, inst;
        // Any words after the instrument are setting/value pairs or the bare flag key.
        if (w.size() < 4 || !toInt(w[1], i) || !toInt(w[3], inst)) return fail("channel takes an index, a name and an instrument number");
        if (i < 0 || i >= s_.channels) return fail("channel " + w[1] + " out of range");
        if (inst < 0 || inst >= static_cast<long>(s_.instruments.size())) return fail("instrument " + w[3] + " is not defined");
        ChannelSetup& c = s_.setup[static_cast<size_t>(i)];
        c.name = w[2];
        c.instrument = static_cast<int>(inst);
        for (size_t j = 4; j < w.size(); ++j) {
            if (w[j] == "key") {
                c.key = true;
                continue;
            }
            // Picks the float that the setting writes, or null for an unknown word. The value is
            // the next word, which the loop then skips.
            float* field = w[j] == "vol" ? &c.volume : w[j] == "pan" ? &c.pan : w[j] == "delay" ? &c.delay
                         : w[j] == "reverb" ? &c.reverb : w[j] == "duck" ? &c.duck : nullptr;
            if (!field) return fail("unknown channel setting '" + w[j] + "'");
            if (j + 1 >= w.size() || !toFloat(w[j + 1], *field)) return fail(w[j] + " takes a number");
            ++j;
        }
        // Only pan is range-checked; the other settings are taken as written.
        if (c.pan < -1.0f || c.pan > 1.0f) return fail("pan must be -1..1");
        return true;
    }

    bool rowLine(const std::string& line) {
        if (s_.patterns.empty()) return fail("row outside a pattern");
        Pattern& p = s_.patterns.back();
        std::vector<std::string> fields;
        std::string cur;
        // Splits at every '|'. The first field holds the row number, and each later field holds
        // one channel's cell, starting at channel 0.
        for (char ch : line) {
            if (ch == '|') {
                fields.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        fields.push_back(cur);
        long row;
        const std::vector<std::string> rw = words(fields[0]);
        if (rw.size() != 1 || !toInt(rw[0], row)) return fail("a row line starts with its row number and '|'");
        // Rows must rise strictly within a pattern; rows that are left out stay empty.
        if (row <= lastRow_) return fail("row " + rw[0] + " is not after row " + std::to_string(lastRow_));
        if (row >= p.length) return fail("row " + rw[0] + " is past the pattern's " + std::to_string(p.length) + " rows");
        lastRow_ = row;
        // Fewer cells than channels is allowed, and the remaining cells stay empty.
        if (fields.size() - 1 > static_cast<size_t>(s_.channels))
            return fail(std::to_string(fields.size() - 1) + " cells, but the song has " + std::to_string(s_.channels) + " channels");
        for (size_t ch = 0; ch + 1 < fields.size(); ++ch)
            if (!cell(fields[ch + 1], p.rows[static_cast<size_t>(row)][ch], static_cast<int>(ch))) return false;
        return true;
    }

    bool cell(const std::string& text, Cell& c, int ch) {
        const std::vector<std::string> t = words(text);
        // An empty or '.' cell leaves the stored empty cell unchanged.
        if (t.empty() || (t.size() == 1 && t[0] == ".")) return true;
        const std::string where = "channel " + std::to_string(ch) + ": ";
        if (t[0] == "===") {
            c.note = kOff;
        } else {
            const int n = parseNote(t[0]);
            if (n < 0) return fail(where + "bad note '" + t[0] + "'");
            c.note = note(n);
        }
        for (size_t i = 1; i < t.size(); ++i) {
            const std::string& x = t[i];
            long v;
            // A two-character decimal word is an instrument index, checked against the instruments
            // declared so far.
            if (x.size() == 2 && toInt(x, v)) {
                if (v >= static_cast<long>(s_.instruments.size())) return fail(where + "instrument " + x + " is not defined");
                c.instrument = static_cast<int8_t>(v);
            } else if (x[0] == 'v' && isHex2(x, 1)) {
                // isHex2 has already checked the digits, so this parse succeeds: v40 gives 64,
                // which is exactly kFullVolume.
                toInt(x.substr(1), v, 16);
                if (v > kFullVolume) return fail(where + "volume " + x + " above v40");
                c.volume = static_cast<int8_t>(v);
            } else if ((x[0] == 'A' || x[0] == 'S') && isHex2(x, 1)) {
                toInt(x.substr(1), v, 16);
                c.effect = x[0];
                c.param = static_cast<uint8_t>(v);
            } else {
                return fail(where + "bad field '" + x + "'");
            }
        }
        // c.effect is nonzero after any A or S field, so a note off rejects both.
        if (c.note == kOff && (c.volume >= 0 || c.effect)) return fail(where + "a note off takes no volume or effect");
        return true;
    }

    bool finish() {
        // Channels set without any pattern also fail here.
        if (s_.channels == 0 || s_.patterns.empty()) return fail("the song has no patterns");
        if (s_.orders.empty()) return fail("the song has no order list");
        if (s_.instruments.empty()) return fail("the song has no instruments");
        if (!timing_) return fail("the song sets neither row_ms nor loop_samples");
        if (s_.loop) {
            s_.rowNum = loopSamples_;
            // For a looping song the loop is spread over all the rows that are played. For
            // example, 1544192 samples over 256 rows makes each row 6032 samples.
            s_.rowDen = s_.totalRows();
        }
        return true;
    }

    // Both are held by reference, so the name list and the Score must outlive the Parser.
    const std::vector<std::string>& known_;
    Score& s_;
    int lineNo_ = 0;
    long lastRow_ = -1;
    long loopSamples_ = 0;
    bool timing_ = false;
    std::string error_;
};

}  // namespace

// On failure, `out` holds whatever had been parsed before the error.
ParseResult parseSong(const std::string& text, const std::vector<std::string>& knownInstruments, Score& out) {
    return Parser(knownInstruments, out).run(text);
}

}  // namespace music::score
