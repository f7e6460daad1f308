// The host list as the server sends it and the check marks as "Checked"
// stores them, both chosen by the input, loaded into the desktop controller
// as a host list answer loads them, then boxes turned over by the user.
// Invariants: the rows are rebuilt deterministically (the same text gives the
// same rows, groups between the two header rows, hosts after them); once the
// check marks are written from the rows, "Checked" names exactly the checked
// rows, in row order, and so only rows that exist; when no stored name
// matches a row, "Checked" keeps its text; a header row never stays checked.
//
// Input: the host list text, a zero byte, the "Checked" text, a zero byte,
// then one byte per box turned over (the row's index, modulo the rows).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "network/HostListText.h"
#include "platform/Registry.h"

using namespace ravo;

namespace {

struct Shown {
  std::string caption, name;
  bool header, group, checked;
  std::vector<std::string> members;
  bool operator==(const Shown&) const = default;
};

std::vector<Shown> Snapshot(TRavo& ravo) {
  std::vector<Shown> rows;
  for (const auto& row : ravo.Rows()) {
    Shown shown{row.Caption, "", row.Item == nullptr, false, row.Checked, {}};
    if (row.Item) {
      shown.name = row.Item->Name;
      shown.group = row.Item->IsGroup;
      shown.members = row.Item->Members;
      if (row.Item->Row != &row) std::abort();  // the item knows its row
    }
    rows.push_back(std::move(shown));
  }
  return rows;
}

// The header rows in place: the groups' header first, the groups, the hosts'
// header, the hosts; no group name twice.
void CheckOrder(const std::vector<Shown>& rows) {
  if (rows.size() < 2 || !rows.front().header) std::abort();
  std::size_t at = 1;
  std::vector<std::string> groups;
  for (; at < rows.size() && !rows[at].header; ++at) {
    if (!rows[at].group) std::abort();
    for (const auto& seen : groups) {
      if (seen == rows[at].name) std::abort();
    }
    groups.push_back(rows[at].name);
  }
  if (at == rows.size()) std::abort();  // no hosts' header
  for (++at; at < rows.size(); ++at) {
    if (rows[at].header || rows[at].group) std::abort();
    if (rows[at].caption != WithoutDisplayMark(rows[at].name)) std::abort();
  }
}

// "Checked" as the rows make it: each checked row's name and a bar, in row order.
std::string FromRows(TRavo& ravo) {
  std::string checked;
  for (const auto& row : ravo.Rows()) {
    if (row.Item && row.Checked) checked += row.Item->Name + "|";
  }
  return checked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  static fuzz::Engine* base = new fuzz::Engine("host-list");
  static fuzz::NullView* view = new fuzz::NullView;
  Registry& registry = base->globals.Registry;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\0');
  const std::string hosts(input.substr(0, first));
  std::string stored, toggles;
  if (first != std::string_view::npos) {
    const std::string_view rest = input.substr(first + 1);
    const std::size_t second = rest.find('\0');
    stored = std::string(rest.substr(0, second));
    if (second != std::string_view::npos) toggles = std::string(rest.substr(second + 1));
  }

  TRavo ravo(*base->engine, *view);
  registry.WriteString("Checked", stored);
  ravo.LoadHostList(hosts);
  if (registry.ReadString("Hosts").value_or("?") != hosts) std::abort();
  const std::vector<Shown> once = Snapshot(ravo);
  CheckOrder(once);
  for (const auto& row : once) {
    if (row.checked) std::abort();  // a fresh list has no box checked
  }
  // Again from the stored text: the same rows.
  ravo.LoadHostList(ravo.ReadStoredHosts());
  if (Snapshot(ravo) != once) std::abort();

  ravo.ApplyCheckedItems();
  const std::string afterApply = registry.ReadString("Checked").value_or("?");
  const std::string fromRows = FromRows(ravo);
  if (fromRows.empty() ? afterApply != stored : afterApply != fromRows) std::abort();
  // Only stored names were checked.
  const std::vector<std::string> names = SplitCheckedNames(stored);
  for (const auto& row : ravo.Rows()) {
    if (!row.Checked) continue;
    if (!row.Item) std::abort();
    bool named = false;
    for (const auto& name : names) named = named || name == row.Item->Name;
    if (!named) std::abort();
  }

  // The user turns boxes over (no update starts: nothing is sent here).
  ravo.CheckTriggersUpdate = false;
  for (unsigned char index : toggles) {
    auto row = ravo.Rows().begin();
    std::advance(row, index % ravo.Rows().size());
    ravo.SetRowChecked(*row, !row->Checked);
    if (!row->Item && row->Checked) std::abort();
    if (registry.ReadString("Checked").value_or("?") != FromRows(ravo)) {
      // Turning a header row over writes nothing: "Checked" may still be the
      // stored text that matched no row.
      if (row->Item || FromRows(ravo) != "") std::abort();
    }
  }
  // Rebuilt from "Hosts" and "Checked" as the service and a failed request
  // do: the same rows and the same check marks.
  if (!toggles.empty() && !FromRows(ravo).empty()) {
    const std::vector<Shown> before = Snapshot(ravo);
    ravo.LoadHostList(ravo.ReadStoredHosts());
    ravo.ApplyCheckedItems();
    const std::vector<Shown> after = Snapshot(ravo);
    // A name on two rows (two hosts, or a group and a host): a stored name
    // checks the group of that name, else the first host of it.
    bool duplicates = false;
    for (std::size_t i = 0; i < before.size() && !duplicates; ++i) {
      for (std::size_t j = i + 1; j < before.size() && !duplicates; ++j) {
        duplicates = !before[i].header && !before[j].header && before[i].name == before[j].name;
      }
    }
    if (!duplicates && after != before) std::abort();
    if (registry.ReadString("Checked").value_or("?") != FromRows(ravo)) std::abort();
  }
  base->EmptyLog();
  return 0;
}
