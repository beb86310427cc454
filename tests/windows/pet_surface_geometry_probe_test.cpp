// The pet page's surface geometry probe: read strictly, checked against its ranges and the
// renderer identity rules, and answered with false.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "core/json_read.h"
#include "pet_window_fixture.h"
#include "windows/pet_surface_geometry_probe.h"
#include "windows/window_commands.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace zorlan::windows {
namespace {

using pet_surface_geometry::Probe;
using pet_surface_geometry::Surface;

// Drives the geometry probe at three depths: probe_pet_surface_geometry on Probe values,
// read_probe on JSON text, and the named command through a dispatcher. Each group starts from one
// accepted input, the Probe built here or kValidJson, and changes a small part of it, so a refusal
// can be traced to that part. The baseline therefore has to stay valid, because a fault in it
// would hide what the refused cases are meant to show. For the command, the reply exists only
// after the manual executor has been run.
Probe valid_probe() {
  Probe probe;
  probe.pet_id = "mochi";
  probe.asset_state_id = "0123abcd";
  probe.generation = 3;
  probe.observed_at_ms = 1700000000000;
  probe.viewport = {292, 380};
  probe.dpr = 2;
  probe.surfaces = {Surface{"pet", {10, 20, 282, 292}, 1}};
  return probe;
}

// An accepted probe still answers false, so success is seen in ok() and not in the value. Refusals
// are compared with the whole message, which keeps the general range error apart from the two
// identity errors for a blank pet id and a malformed asset state.
TEST(PetSurfaceGeometryProbe, ChecksEveryBoundInItsTable) {
  constexpr const char* kProbe = "invalid pet surface geometry probe";
  struct Case {
    const char* name;
    std::function<void(Probe&)> change;
    const char* error; // null: answered false
  };
  // Filler for the surface count rows. The baseline already holds one pet surface, so resize(8,
  // bubble) appends seven copies and is accepted, while resize(9, bubble) appends eight and is
  // refused.
  const Surface bubble{"skill_bubble", {0, 0, 1, 1}, 0.5};
  // The rows sit on both sides of each limit: 128 and 129 bytes, 2^53 - 1 and 2^53, 16 and 16.5.
  // The upper limits themselves are accepted, and 0 is refused for generation, time, viewport
  // width and dpr. NaN needs its own row because every ordered comparison with it is false, so a
  // check written as "refuse when too small or too large" would let it through.
  const Case cases[] = {
      {"a valid probe", [](Probe&) {}, nullptr},
      {"pet id of 128 bytes", [](Probe& p) { p.pet_id = std::string(128, 'p'); }, nullptr},
      {"pet id of 129 bytes", [](Probe& p) { p.pet_id = std::string(129, 'p'); }, kProbe},
      {"blank pet id", [](Probe& p) { p.pet_id = "   "; }, "pet renderer petId cannot be empty"},
      {"upper-case asset state", [](Probe& p) { p.asset_state_id = "0123ABCD"; },
       "pet renderer assetStateId must be an 8-character lowercase hex token"},
      {"generation 0", [](Probe& p) { p.generation = 0; }, kProbe},
      {"generation 2^53 - 1", [](Probe& p) { p.generation = 9007199254740991; }, nullptr},
      {"generation 2^53", [](Probe& p) { p.generation = 9007199254740992; }, kProbe},
      {"observed at 0", [](Probe& p) { p.observed_at_ms = 0; }, kProbe},
      {"observed at 2^53", [](Probe& p) { p.observed_at_ms = 9007199254740992; }, kProbe},
      {"viewport width 0", [](Probe& p) { p.viewport[0] = 0; }, kProbe},
      {"viewport width 100000", [](Probe& p) { p.viewport[0] = 100000; }, nullptr},
      {"viewport height 100000.5", [](Probe& p) { p.viewport[1] = 100000.5; }, kProbe},
      {"viewport height NaN", [](Probe& p) { p.viewport[1] = std::nan(""); }, kProbe},
      {"dpr 16", [](Probe& p) { p.dpr = 16; }, nullptr},
      {"dpr 16.5", [](Probe& p) { p.dpr = 16.5; }, kProbe},
      {"dpr 0", [](Probe& p) { p.dpr = 0; }, kProbe},
      {"dpr infinite", [](Probe& p) { p.dpr = HUGE_VAL; }, kProbe},
      {"no surfaces", [](Probe& p) { p.surfaces.clear(); }, kProbe},
      {"eight surfaces", [&](Probe& p) { p.surfaces.resize(8, bubble); }, nullptr},
      {"nine surfaces", [&](Probe& p) { p.surfaces.resize(9, bubble); }, kProbe},
      {"every kind",
       [](Probe& p) {
         // Together with the baseline pet surface this makes five, below the limit of eight, so
         // the kind names alone are under test.
         for (const char* kind :
              {"skill_bubble", "gmail_bubble", "wellness_bubble", "tutorial_bubble"}) {
           p.surfaces.push_back(Surface{kind, {0, 0, 1, 1}, 0});
         }
       },
       nullptr},
      {"capitalised kind", [](Probe& p) { p.surfaces[0].kind = "Pet"; }, kProbe},
      {"unknown kind", [](Probe& p) { p.surfaces[0].kind = "bubble"; }, kProbe},
      {"left equal to right",
       [](Probe& p) {
         // Edges run left, top, right, bottom. Here left and right are both 5, so the width is 5 -
         // 5 = 0 although the height is 10.
         p.surfaces[0].rect = {5, 0, 5, 10};
       },
       kProbe},
      {"top equal to bottom",
       [](Probe& p) {
         // The same for height: top and bottom are both 5 while the width is 10.
         p.surfaces[0].rect = {0, 5, 10, 5};
       },
       kProbe},
      {"coordinates at the limit",
       [](Probe& p) {
         // Both ends of the coordinate range are included, and the extent of 2000000 between them
         // is not refused either.
         p.surfaces[0].rect = {-1000000, -1000000, 1000000, 1000000};
       },
       nullptr},
      {"bottom past the limit",
       [](Probe& p) {
         // Only the bottom edge is out, by one, and the rectangle is still well ordered, so the
         // refusal cannot come from the ordering check.
         p.surfaces[0].rect = {0, 0, 1, 1000001};
       },
       kProbe},
      {"left past the limit",
       [](Probe& p) {
         p.surfaces[0].rect = {-1000001, 0, 1, 1};
       },
       kProbe},
      {"coverage 0", [](Probe& p) { p.surfaces[0].ancestor_coverage = 0; }, nullptr},
      {"coverage 1", [](Probe& p) { p.surfaces[0].ancestor_coverage = 1; }, nullptr},
      {"coverage 1.0001", [](Probe& p) { p.surfaces[0].ancestor_coverage = 1.0001; }, kProbe},
      {"coverage below 0", [](Probe& p) { p.surfaces[0].ancestor_coverage = -0.01; }, kProbe},
      {"a bad later surface",
       [](Probe& p) {
         // The first surface stays valid and the second has a coverage of 2, so a check that
         // looked only at index 0 would accept this probe.
         p.surfaces.push_back(Surface{"pet", {0, 0, 1, 1}, 2});
       },
       kProbe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh probe for each row keeps one row's change from leaking into the next.
    Probe probe = valid_probe();
    c.change(probe);
    auto answer = probe_pet_surface_geometry("pet", probe);
    if (c.error == nullptr) {
      // ASSERT guards the dereference below it. It also leaves the whole test, so the rows after a
      // failing one do not run.
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_FALSE(*answer);
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), c.error);
    }
  }
}

// The probe has two faults at once, an empty pet id and a dpr of 17 against a limit of 16. Getting
// the range message shows which check runs first. The second call sends a faultless probe, so only
// the window label "main" can cause its refusal.
TEST(PetSurfaceGeometryProbe, RangeFaultsComeBeforeIdentityFaultsAndOtherWindowsAreRefused) {
  Probe probe = valid_probe();
  probe.pet_id = "";
  probe.dpr = 17;
  EXPECT_EQ(probe_pet_surface_geometry("pet", probe).error(), pet_surface_geometry::kInvalidProbe);
  EXPECT_EQ(probe_pet_surface_geometry("main", valid_probe()).error(),
            pet_surface_geometry::kInvalidProbe);
}

// The fractional 380.5 and 10.5 are deliberate: they show that sizes and edges are read without
// being cut to whole numbers.
constexpr const char* kValidJson =
    R"({"pet_id":"mochi","asset_state_id":"0123abcd","generation":3,"observed_at_ms":17,)"
    R"("viewport":[292,380.5],"dpr":2,"surfaces":[{"kind":"pet","rect":[0,0,10.5,10],)"
    R"("ancestor_coverage":1}]})";

// Bad syntax gets its own error here, so a test expecting a field error cannot be satisfied by
// text that failed to parse.
core::Result<Probe> read(std::string_view text) {
  auto parsed = core::json::parse(text);
  if (!parsed) {
    return core::err("not JSON");
  }
  return core::json::read_value<Probe>(parsed.value(), pet_surface_geometry::read_probe);
}

// Changes the first match only. A fragment that is no longer in the text is reported by name
// before replace, given npos, throws std::out_of_range.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(PetSurfaceGeometryProbe, ReadsStrictly) {
  auto probe = read(kValidJson);
  ASSERT_TRUE(probe.ok()) << probe.error();
  EXPECT_EQ(probe->viewport[1], 380.5);
  ASSERT_EQ(probe->surfaces.size(), 1u);
  EXPECT_EQ(probe->surfaces[0].rect[2], 10.5);

  struct Case {
    std::string text;
    std::string error_start;
  };
  // The edits keep the text valid JSON by taking a comma along with the removed field, so the
  // reader refuses it and not the parser. Strictness is tried both on the probe and on a nested
  // surface, and arrays must have their exact length. Only the start of each message is compared.
  const Case cases[] = {
      {replaced(kValidJson, R"("dpr":2,)", ""), "missing field `dpr`"},
      {replaced(kValidJson, R"("dpr":2,)", R"("dpr":2,"dpr":2,)"), "duplicate field `dpr`"},
      {replaced(kValidJson, R"("dpr":2,)", R"("dpr":2,"zoom":1,)"), "unknown field `zoom`"},
      {replaced(kValidJson, R"("ancestor_coverage":1)", R"("ancestor_coverage":1,"id":2)"),
       "unknown field `id`"},
      {replaced(kValidJson, R"(,"ancestor_coverage":1)", ""), "missing field `ancestor_coverage`"},
      {replaced(kValidJson, "[292,380.5]", "[292]"), "invalid length 1"},
      {replaced(kValidJson, "[0,0,10.5,10]", "[0,0,10.5]"), "invalid length 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto refused = read(c.text);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().starts_with(c.error_start)) << refused.error();
  }
  // A negative generation and a quoted dpr are refused while reading. Only the refusal is checked
  // here, not its wording.
  EXPECT_FALSE(read(replaced(kValidJson, R"("generation":3)", R"("generation":-3)")).ok());
  EXPECT_FALSE(read(replaced(kValidJson, R"("dpr":2)", R"("dpr":"2")")).ok());
}

TEST(PetSurfaceGeometryProbe, TheCommandAnswersFalseOnTheRuntimePool) {
  test::PetWindowFixture f;
  f.manage_with_local_pet();
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher(f.app(), runtime, app::commands::command_table());
  ASSERT_TRUE(bind_window_commands(dispatcher, f.hooks_).ok());
  // Wraps the probe under the "probe" argument and returns the reply. The callback writes to a
  // local by reference, so the executor has to be run before the lambda returns. If no reply came,
  // the fallback lets the caller's expectations fail without reading an empty optional.
  const auto call = [&](const char* window, std::string probe) {
    std::optional<app::commands::Reply> reply;
    dispatcher.dispatch({"probe_pet_surface_geometry", window, R"({"probe":)" + probe + "}"},
                        [&](app::commands::Reply r) { reply = std::move(r); });
    runtime.run_all();
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(app::commands::Reply{false, "no reply"});
  };

  const auto answered = call("pet", kValidJson);
  EXPECT_TRUE(answered.ok) << answered.json;
  EXPECT_EQ(answered.json, "false");

  const auto extra = call("pet", replaced(kValidJson, R"("dpr":2,)", R"("dpr":2,"x":0,)"));
  EXPECT_FALSE(extra.ok);
  EXPECT_NE(extra.json.find("unknown field `x`"), std::string::npos) << extra.json;

  // The body is the one that was just accepted, so only the calling window can explain the
  // refusal.
  const auto from_main = call("main", kValidJson);
  EXPECT_FALSE(from_main.ok);
  EXPECT_NE(from_main.json.find("invalid pet surface geometry probe"), std::string::npos)
      << from_main.json;
}

} // namespace
} // namespace zorlan::windows
