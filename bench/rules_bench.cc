// Pattern matching of the dialing rules: our RegExPattern (PCRE2 native API,
// JIT, per-thread match data) beside the same patterns through PCRE2's
// POSIX wrapper and std::regex (ECMAScript), on the same numbers.
//
// For each country class, every pattern of the rule is matched against the
// same list of raw and normalised numbers: "Match" asks only whether the
// pattern matches, "Groups" also extracts the capture groups. std::regex
// rejects some of the patterns; all three engines run on the patterns it
// accepts, and the rejected ones are listed at start-up. Before the timings
// the program stops unless the three engines agree on every pattern and
// number: whether it matches, and the groups extracted.
//
//   build/<dir>/bench/rules_bench --benchmark_min_time=0.2

#include <benchmark/benchmark.h>
#include <pcre2posix.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tessera/numbers/country_rule_table.h"
#include "tessera/numbers/country_rules.h"
#include "tessera/numbers/phone_rule.h"
#include "tessera/numbers/phone_rule_manager.h"

namespace {

using tessera::PhoneRule;
using tessera::RegExPattern;

// One pattern compiled by the three engines.
struct Compiled {
  // Points at a pattern held by the phone rule; it is taken by address and never freed here, so
  // the rule must outlive this entry.
  const RegExPattern* native;
  // Starts empty with a null deleter and receives freePosix only after regcomp succeeds, so
  // destroying a Compiled whose POSIX compile never ran frees nothing.
  std::unique_ptr<regex_t, void (*)(regex_t*)> posix{nullptr, nullptr};
  // Slot 0 is the whole match and each capture group adds one, so a pattern with three groups
  // gives 4; posixGroupText sizes its match array from this.
  size_t posixGroups = 0;
  std::regex standard;
};

// One country class: its name, the patterns all three engines compiled, the numbers they are all
// tried on, and how many patterns std::regex refused.
struct RuleSet {
  std::string iso;
  std::vector<std::unique_ptr<Compiled>> patterns;
  std::vector<std::string> numbers;
  // Counts only std::regex refusals; a pattern the POSIX wrapper refuses is dropped without being
  // counted.
  int rejected = 0;
};

// Pairs regfree with delete because buildRuleSets allocates each regex_t with new.
void freePosix(regex_t* re) {
  regfree(re);
  delete re;
}

// Six short special numbers, then four forms of an eight-digit national number for each leading
// digit 1 to 9, then two fixed international numbers: 6 + 36 + 2 = 44. For code "86" and digit 1
// the forms are "11234567", "0112345678", "+861123456789" and "00861123456788".
std::vector<std::string> numbersFor(const std::string& code) {
  std::vector<std::string> numbers = {"112", "999", "911", "95588",
                                      "17951", "*#06#"};
  for (char d = '1'; d <= '9'; ++d) {
    const std::string national = std::string(1, d) + "1234567";
    numbers.push_back(national);
    numbers.push_back("0" + national + "8");
    numbers.push_back("+" + code + national + "89");
    numbers.push_back("00" + code + national + "8");
  }
  numbers.push_back("+8613800138000");
  numbers.push_back("+12125551234");
  return numbers;
}

// As RegExPattern did over the wrapper: a match array per call, then the
// three groups joined (country code, area code, local number).
void posixGroupText(const Compiled& c, const std::string& n, std::string& out) {
  // A new array on every call, so its allocation is part of what the Groups/posix_wrapper timing
  // measures.
  std::vector<regmatch_t> groups(c.posixGroups);
  out.clear();
  // A nonzero result means no match, and out stays empty, which matches an empty native result.
  if (regexec(c.posix.get(), n.c_str(), groups.size(), groups.data(), 0) != 0) return;
  for (int32_t g : {c.native->getCountryCodeGroup(), c.native->getAreaCodeGroup(),
                    c.native->getLocalNumberGroup()}) {
    // A negative or too-large group index means the rule has no such group, and rm_so of -1 means
    // the group took no part; both are skipped, and the remaining texts are joined without a
    // separator.
    if (g >= 0 && static_cast<size_t>(g) < groups.size() && groups[g].rm_so >= 0) {
      out.append(n, groups[g].rm_so, groups[g].rm_eo - groups[g].rm_so);
    }
  }
}

// The same groups through std::regex.
void stdGroupText(const Compiled& c, const std::string& n, std::smatch& groups,
                  std::string& out) {
  out.clear();
  // regex_search rather than regex_match, so the pattern may match anywhere in the number, as
  // regexec does.
  if (!std::regex_search(n, groups, c.standard)) return;
  for (int32_t g : {c.native->getCountryCodeGroup(), c.native->getAreaCodeGroup(),
                    c.native->getLocalNumberGroup()}) {
    if (g >= 0 && static_cast<size_t>(g) < groups.size() && groups[g].matched) {
      out += groups[g].str();
    }
  }
}

// A function-local static, so main can hand out pointers to its elements; it must not grow once
// benchmarks are registered.
std::vector<RuleSet>& ruleSets() {
  static std::vector<RuleSet> sets;
  return sets;
}

void buildRuleSets() {
  for (const tessera::CountryClassData& data : tessera::countryClassTable()) {
    if (data.patterns.empty()) continue;  // CA shares the US patterns
    RuleSet set;
    set.iso = std::string(data.countryName);
    auto* rule = dynamic_cast<PhoneRule*>(
        tessera::PhoneRuleManager::getInst()->getPhoneRule(set.iso));
    set.numbers = numbersFor(rule->getCountryCode());
    std::vector<const RegExPattern*> held;
    // Empty slots are left out; only compiled patterns are compared.
    for (int32_t slot = 0; slot < PhoneRule::kPatternCount; ++slot) {
      if (rule->pattern(slot).isCompiled()) held.push_back(&rule->pattern(slot));
    }
    // A US rule holds one more pattern outside the slot array, and it is compared too.
    if (auto* us = dynamic_cast<tessera::PhoneRuleUS*>(rule)) {
      held.push_back(&us->pattern19());
    }
    for (const RegExPattern* pattern : held) {
      auto compiled = std::make_unique<Compiled>();
      compiled->native = pattern;
      const std::string& text = pattern->getPatternText();
      try {
        // std::regex goes first: a pattern it throws on is skipped before the other engines see
        // it, so all three run on the same set.
        compiled->standard = std::regex(text, std::regex::ECMAScript);
      } catch (const std::regex_error& e) {
        std::fprintf(stderr, "std::regex rejects %s pattern %s (%s)\n",
                     set.iso.c_str(), text.c_str(), e.what());
        ++set.rejected;
        continue;
      }
      auto* re = new regex_t;
      if (regcomp(re, text.c_str(), 0) != 0) {
        delete re;
        std::fprintf(stderr, "POSIX wrapper rejects %s\n", text.c_str());
        continue;
      }
      compiled->posixGroups = re->re_nsub + 1;
      // Ownership passes to the unique_ptr only after regcomp succeeds; the failure path above
      // deletes the regex_t itself.
      compiled->posix = {re, freePosix};
      set.patterns.push_back(std::move(compiled));
    }
    // The engines must agree on what matches and on the groups.
    for (const auto& c : set.patterns) {
      for (const std::string& n : set.numbers) {
        const std::string what = "rules_bench " + set.iso + " " + c->native->getPatternText();
        const bool a = c->native->isMatch(n);
        // An nmatch of 0 with no array asks only whether the pattern matches.
        const bool b = regexec(c->posix.get(), n.c_str(), 0, nullptr, 0) == 0;
        const bool s = std::regex_search(n, c->standard);
        // The booleans are compared as "0" or "1" text because CheckSame compares strings.
        bench::CheckSame(what + " (POSIX wrapper)", n, std::to_string(a), std::to_string(b));
        bench::CheckSame(what + " (std::regex)", n, std::to_string(a), std::to_string(s));
        std::string native, posix, standard;
        std::smatch groups;
        // The native group text is the reference that both other engines must equal.
        c->native->getPartial(n, 7, native);
        posixGroupText(*c, n, posix);
        stdGroupText(*c, n, groups, standard);
        bench::CheckSame(what + " groups (POSIX wrapper)", n, native, posix);
        bench::CheckSame(what + " groups (std::regex)", n, native, standard);
      }
    }
    // The set is stored only after every pattern and number has agreed.
    ruleSets().push_back(std::move(set));
  }
}

void setCounters(benchmark::State& state, const RuleSet& set) {
  // Each iteration runs every pattern over every number; for example, 5 patterns and 44 numbers
  // give 220 items per iteration.
  const auto matches = static_cast<int64_t>(set.patterns.size() *
                                            set.numbers.size());
  state.SetItemsProcessed(state.iterations() * matches);
  state.counters["patterns"] = static_cast<double>(set.patterns.size());
  // Shows next to each timing how many of the rule's patterns were left out.
  state.counters["rejected_by_std"] = set.rejected;
}

void nativeMatch(benchmark::State& state, const RuleSet* set) {
  for (auto _ : state) {
    for (const auto& c : set->patterns) {
      for (const std::string& n : set->numbers) {
        benchmark::DoNotOptimize(c->native->isMatch(n));
      }
    }
  }
  setCounters(state, *set);
}

void posixMatch(benchmark::State& state, const RuleSet* set) {
  for (auto _ : state) {
    for (const auto& c : set->patterns) {
      for (const std::string& n : set->numbers) {
        // No match array is passed, so this is the wrapper's cheapest path, like isMatch.
        benchmark::DoNotOptimize(
            regexec(c->posix.get(), n.c_str(), 0, nullptr, 0));
      }
    }
  }
  setCounters(state, *set);
}

void stdMatch(benchmark::State& state, const RuleSet* set) {
  for (auto _ : state) {
    for (const auto& c : set->patterns) {
      for (const std::string& n : set->numbers) {
        benchmark::DoNotOptimize(std::regex_search(n, c->standard));
      }
    }
  }
  setCounters(state, *set);
}

void nativeGroups(benchmark::State& state, const RuleSet* set) {
  // The output string is declared outside the timed loop and reused for every call.
  std::string out;
  for (auto _ : state) {
    for (const auto& c : set->patterns) {
      for (const std::string& n : set->numbers) {
        benchmark::DoNotOptimize(c->native->getPartial(n, 7, out));
      }
    }
  }
  setCounters(state, *set);
}

void posixGroups(benchmark::State& state, const RuleSet* set) {
  std::string out;
  for (auto _ : state) {
    for (const auto& c : set->patterns) {
      for (const std::string& n : set->numbers) {
        posixGroupText(*c, n, out);
        benchmark::DoNotOptimize(out);
      }
    }
  }
  setCounters(state, *set);
}

void stdGroups(benchmark::State& state, const RuleSet* set) {
  std::string out;
  // The match results are reused across calls, so only the search and the group copies are timed.
  std::smatch groups;
  for (auto _ : state) {
    for (const auto& c : set->patterns) {
      for (const std::string& n : set->numbers) {
        stdGroupText(*c, n, groups, out);
        benchmark::DoNotOptimize(out);
      }
    }
  }
  setCounters(state, *set);
}

}  // namespace

int main(int argc, char** argv) {
  // Builds the sets and runs the agreement check before registration, so a disagreement stops the
  // program before any timing.
  buildRuleSets();
  for (const RuleSet& set : ruleSets()) {
    // Stays valid because ruleSets() is no longer modified after buildRuleSets returns.
    const RuleSet* s = &set;
    benchmark::RegisterBenchmark(("Match/native/" + set.iso).c_str(),
                                 nativeMatch, s);
    benchmark::RegisterBenchmark(("Match/posix_wrapper/" + set.iso).c_str(),
                                 posixMatch, s);
    benchmark::RegisterBenchmark(("Match/std_regex/" + set.iso).c_str(),
                                 stdMatch, s);
    benchmark::RegisterBenchmark(("Groups/native/" + set.iso).c_str(),
                                 nativeGroups, s);
    benchmark::RegisterBenchmark(("Groups/posix_wrapper/" + set.iso).c_str(),
                                 posixGroups, s);
    benchmark::RegisterBenchmark(("Groups/std_regex/" + set.iso).c_str(),
                                 stdGroups, s);
  }
  // Called after every benchmark is registered; it consumes the benchmark flags, and any argument
  // still left makes the program exit with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
