// Cloud messages beside raw jsoncpp: a caller-information answer
// (YellowpageInfoResponseMessage) of 1, 10 and 1,000 entries, each entry
// with every field and a survey, as the lookup route carries it.
//
// - Marshal: ours is JsonMarshaller::marshal of the message; the peer builds
//   the same jsoncpp value tree from the message by hand and writes it with
//   jsoncpp's compact writer (Json::FastWriter), as code without our
//   marshaller would.
// - Unmarshal: ours is JsonMarshaller::unmarshal of the answer text into a
//   new message; the peer parses with Json::CharReader and copies the
//   fields into a new message by hand, with the same type tests.
//   UnmarshalParseOnly/jsoncpp is the parse alone, the floor of both.
// Items processed are entries. Before the timings the program stops unless
// both sides agree: the two texts of each answer hold the same JSON value,
// and the two messages read back from the answer text marshal to the same
// text.
//
// Run (release build):
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
//   cmake --build build/bench --target tamarin_bench
//   build/bench/bench/tamarin_bench

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "marshaller/json_marshaller.h"
#include "message/test_messages.h"

namespace {

using tamarin::CallerInfoMessage;
using tamarin::YellowpageInfoResponseMessage;

const YellowpageInfoResponseMessage& Answer(int entries) {
  static std::map<int, YellowpageInfoResponseMessage> answers;
  auto it = answers.find(entries);
  if (it == answers.end()) {
    it = answers.emplace(entries, tamarin::test_messages::yellow_page_answer(entries)).first;
  }
  return it->second;
}

std::string AnswerText(int entries) {
  std::string text;
  tamarin::JsonMarshaller().marshal(Answer(entries), text);
  return text;
}

// ---- the peer: jsoncpp by hand ---------------------------------------------

Json::Value ToValue(const YellowpageInfoResponseMessage& answer) {
  Json::Value root(Json::objectValue);
  root["error_code"] = static_cast<Json::Int64>(answer.error_code);
  Json::Value& res = root["res"] = Json::Value(Json::arrayValue);
  for (const auto& entry : answer.res) {
    Json::Value e(Json::objectValue);
    e["phone"] = entry->phone;
    if (!entry->area_code.empty()) e["area_code"] = entry->area_code;
    if (!entry->verify_type.empty()) e["verify_type"] = entry->verify_type;
    if (!entry->classify_type.empty()) e["classify_type"] = entry->classify_type;
    if (!entry->shop_name.empty()) e["shop_name"] = entry->shop_name;
    if (entry->mark_count != 0) e["mark_count"] = static_cast<Json::Int64>(entry->mark_count);
    if (entry->survey) {
      Json::Value s(Json::objectValue);
      if (!entry->survey->system_tag.empty()) s["system_tag"] = entry->survey->system_tag;
      if (!entry->survey->system_name.empty()) s["system_name"] = entry->survey->system_name;
      e["survey"] = std::move(s);
    }
    res.append(std::move(e));
  }
  return root;
}

bool ReadString(const Json::Value& object, const char* key, std::string& field) {
  const Json::Value* v = object.find(key, key + std::strlen(key));
  if (v == nullptr || v->isNull()) return true;
  if (!v->isString()) return false;
  field = v->asString();
  return true;
}

bool FromValue(const Json::Value& root, YellowpageInfoResponseMessage& answer) {
  if (!root.isObject()) return true;
  const Json::Value& code = root["error_code"];
  if (!code.isNull()) {
    if (!code.isNumeric() && !code.isBool()) return false;
    answer.error_code = static_cast<int64_t>(code.asDouble());
  }
  for (const Json::Value& e : root["res"]) {
    auto entry = std::make_unique<CallerInfoMessage>();
    if (!ReadString(e, "phone", entry->phone) || !ReadString(e, "area_code", entry->area_code) ||
        !ReadString(e, "verify_type", entry->verify_type) ||
        !ReadString(e, "classify_type", entry->classify_type) ||
        !ReadString(e, "shop_name", entry->shop_name)) {
      return false;
    }
    const Json::Value& marks = e["mark_count"];
    if (!marks.isNull()) {
      if (!marks.isNumeric() && !marks.isBool()) return false;
      entry->mark_count = static_cast<int64_t>(marks.asDouble());
    }
    const Json::Value& s = e["survey"];
    if (s.isObject()) {
      tamarin::SurveyMessage survey;
      if (!ReadString(s, "system_tag", survey.system_tag) ||
          !ReadString(s, "system_name", survey.system_name)) {
        return false;
      }
      entry->create_survey(survey);
    }
    answer.res.emplace_back(entry.release());
  }
  return true;
}

std::unique_ptr<Json::CharReader> NewReader() {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

// ---- the answers of both sides ----------------------------------------------

Json::Value Parsed(const std::string& text) {
  Json::Value root;
  std::string error;
  if (!NewReader()->parse(text.data(), text.data() + text.size(), &root, &error)) {
    bench::Fail("tamarin_bench: not JSON: " + error);
  }
  return root;
}

void CheckAnswers() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  const tamarin::JsonMarshaller marshaller;
  for (int entries : {1, 10, 1000}) {
    const std::string what = "tamarin_bench " + std::to_string(entries) + " entries";
    const std::string ours = AnswerText(entries);
    const std::string peer = Json::FastWriter().write(ToValue(Answer(entries)));
    if (Parsed(ours) != Parsed(peer)) bench::CheckSame(what + " marshal", "the answer", ours, peer);
    YellowpageInfoResponseMessage read, readByPeer;
    Json::Value root = Parsed(ours);
    if (!marshaller.unmarshal(ours, read) || !FromValue(root, readByPeer)) {
      bench::Fail(what + ": the answer text was not read");
    }
    std::string again, againByPeer;
    marshaller.marshal(read, again);
    marshaller.marshal(readByPeer, againByPeer);
    bench::CheckSame(what + " unmarshal", "the answer text", again, againByPeer);
    bench::CheckSame(what + " round trip", "the answer", again, ours);
  }
}

// ---- benchmarks --------------------------------------------------------------

void BM_Marshal_ours(benchmark::State& state) {
  CheckAnswers();
  const auto& answer = Answer(static_cast<int>(state.range(0)));
  const tamarin::JsonMarshaller marshaller;
  for (auto _ : state) {
    std::string out;
    marshaller.marshal(answer, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Marshal_jsoncpp(benchmark::State& state) {
  CheckAnswers();
  const auto& answer = Answer(static_cast<int>(state.range(0)));
  Json::FastWriter writer;
  for (auto _ : state) {
    std::string out = writer.write(ToValue(answer));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Unmarshal_ours(benchmark::State& state) {
  CheckAnswers();
  const std::string text = AnswerText(static_cast<int>(state.range(0)));
  const tamarin::JsonMarshaller marshaller;
  for (auto _ : state) {
    YellowpageInfoResponseMessage answer;
    if (!marshaller.unmarshal(text, answer)) state.SkipWithError("unmarshal failed");
    benchmark::DoNotOptimize(answer.res.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Unmarshal_jsoncpp(benchmark::State& state) {
  CheckAnswers();
  const std::string text = AnswerText(static_cast<int>(state.range(0)));
  const std::unique_ptr<Json::CharReader> reader = NewReader();
  for (auto _ : state) {
    Json::Value root;
    YellowpageInfoResponseMessage answer;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr) ||
        !FromValue(root, answer)) {
      state.SkipWithError("parse failed");
    }
    benchmark::DoNotOptimize(answer.res.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnmarshalParseOnly_jsoncpp(benchmark::State& state) {
  CheckAnswers();
  const std::string text = AnswerText(static_cast<int>(state.range(0)));
  const std::unique_ptr<Json::CharReader> reader = NewReader();
  for (auto _ : state) {
    Json::Value root;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr)) {
      state.SkipWithError("parse failed");
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Marshal_ours)->Arg(1)->Arg(10)->Arg(1000);
BENCHMARK(BM_Marshal_jsoncpp)->Arg(1)->Arg(10)->Arg(1000);
BENCHMARK(BM_Unmarshal_ours)->Arg(1)->Arg(10)->Arg(1000);
BENCHMARK(BM_Unmarshal_jsoncpp)->Arg(1)->Arg(10)->Arg(1000);
BENCHMARK(BM_UnmarshalParseOnly_jsoncpp)->Arg(1)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
