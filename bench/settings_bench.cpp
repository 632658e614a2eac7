// Costs of the calls that sit in hot paths: a log line nobody listens to, a settings look-up with a
// formatted key, and a translation.
#include <benchmark/benchmark.h>

#include "foundation/log/log.h"
#include "foundation/settings/ini_file.h"
#include "foundation/translation/dictionary.h"

namespace {

void DroppedLogLine(benchmark::State& state) {
    int value = 0;
    for (auto _ : state) {
        Log(LogCategory::Debug, 3, "value %d of %s", ++value, "nothing");
        // Makes the compiler treat the counter as used, so the loop's work is not optimised away.
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(DroppedLogLine);

void SettingLookup(benchmark::State& state) {
    IniFile ini;
    String text;
    // Entries are spread over ten section names that come round again: entry 0 opens [0], and
    // entry 10 opens [0] once more with Mode10=10.
    for (int i = 0; i < state.range(0); ++i) text.AppendFormat("[%d]\nMode%d=%d\n", i % 10, i, i);
    ini.LoadText(text.View());
    int i = 0;
    for (auto _ : state) {
        // Each look-up hits an entry because the argument is a multiple of ten: with 100 entries,
        // i = 123 asks for "3.Mode23", and 23 was written under [3].
        benchmark::DoNotOptimize(ini.GetInt("%d.Mode%d", i % 10, static_cast<int>(i % state.range(0))));
        ++i;
    }
}
BENCHMARK(SettingLookup)->Arg(100)->Arg(10000);

void Translation(benchmark::State& state) {
    std::vector<Dictionary::SourceEntry> entries;
    std::vector<String> natives;
    for (int i = 0; i < state.range(0); ++i) {
        natives.push_back(String::Format("Text number %d", i));
        entries.push_back({natives.back(), "", true, {{"pt-PT", String::Format("Texto %d", i)}}});
    }
    Dictionary dictionary;
    dictionary.Load(entries);
    (void)dictionary.SelectLanguage("pt-PT");
    size_t i = 0;
    // Walks through the loaded texts in a circle, so the look-ups cover the whole dictionary and
    // not one repeated entry.
    for (auto _ : state) benchmark::DoNotOptimize(dictionary.Translate(natives[i++ % natives.size()].CStr()));
}
BENCHMARK(Translation)->Arg(100)->Arg(10000);

}  // namespace
