// The rows of the host list and their check marks.
#include "core/Constants.h"
#include "core/Texts.h"
#include "network/HostListText.h"
#include "network/Ravo.h"
#include "platform/Loop.h"

namespace ravo {

namespace {

const std::string kChecked = "Checked";

}  // namespace

// The final rows and "Checked" are those that one rewrite per change would
// have left.
RowBatch::RowBatch(TRavo& ravo) : ravo_(ravo) { ++ravo_.batchDepth_; }

RowBatch::~RowBatch() {
  if (--ravo_.batchDepth_ > 0) return;
  if (ravo_.checkedDirty_) ravo_.WriteChecked();
  if (ravo_.rowsDirty_) ravo_.RowsChanged();
}

void TRavo::RowsChanged() {
  if (batchDepth_ > 0) {
    rowsDirty_ = true;
    return;
  }
  rowsDirty_ = false;
  view_.RowsChanged();
}

// "Checked": the names of the checked rows in row order, each followed by "|".
void TRavo::WriteChecked() {
  if (batchDepth_ > 0) {
    checkedDirty_ = true;
    return;
  }
  checkedDirty_ = false;
  std::string checked;
  for (const auto& row : rows_) {
    if (row.Item && row.Checked) checked += row.Item->Name + "|";
  }
  engine_.Globals.Registry.WriteString(kChecked, checked);
}

void TRavo::ResetHostList() {
  // Items in flight in an update round are looked up again by the round.
  ++engine_.ItemsGeneration;
  items_.Clear();
  rows_.clear();
  rows_.emplace_back().Caption = text::kGroupHeader;
  hostHeader_ = rows_.insert(rows_.end(), THostRow{});
  hostHeader_->Caption = text::kHostHeader;
  RowsChanged();
}

THostRow& TRavo::AddItemRow(std::unique_ptr<TUpdateItem> item) {
  THostRow& row = *rows_.emplace(item->IsGroup ? hostHeader_ : rows_.end());
  row.Caption = item->IsGroup ? item->Name : WithoutDisplayMark(item->Name);
  items_.Add(*item);
  row.Item = std::move(item);
  row.Item->Row = &row;
  RowsChanged();
  return row;
}

bool TRavo::IsItemRow(const THostRow* row) const {
  if (!row) return false;
  for (const auto& candidate : rows_) {
    if (&candidate == row) return candidate.Item != nullptr;
  }
  return false;
}

TUpdateItem* TRavo::FindUpdateItem(const std::string& name, bool isGroup) { return items_.Find(name, isGroup); }

void TRavo::StartTrayFlash(int image) {
  FlashTrayTimer.Tag = image;
  FlashTrayTimer.Start();
}

void TRavo::SetItemImage(THostRow* row, int image) {
  switch (image) {
    case kImageRedirect:
    case kImageInvalid:
    case kImageNoHosts:
    case kImageBanned:
    case kImageTooMany:
    case kImageBadLogin:
    case kImageNone:
      StartTrayFlash(image);
      break;
    default:
      break;
  }
  if (row) {
    row->StateImage = row->Checked ? image : kImageUnchecked;
  } else {
    for (auto& each : rows_) each.StateImage = image;
  }
  RowsChanged();
}

void TRavo::SetRowChecked(THostRow& row, bool checked) {
  row.Checked = checked;
  ListView1Change(row);
}

// The check-mark rule, run for every change of a row's box.
void TRavo::ListView1Change(THostRow& row) {
  if (!row.Item) {
    // The header rows can never stay checked.
    if (row.Checked) {
      row.Checked = false;
      RowsChanged();
    }
    return;
  }
  if (row.Checked == row.Item->WasChecked) return;
  if (!Loop::Terminating()) {
    WriteChecked();
    SetItemImage(&row, row.Checked ? kImageWaiting : kImageUnchecked);
  }
  row.Item->WasChecked = row.Checked;
  if (row.Checked && CheckTriggersUpdate) {
    // The box repaints first; what ran meanwhile may have rebuilt the rows.
    const unsigned generation = engine_.ItemsGeneration;
    TUpdateItem* item = row.Item.get();
    Loop::ProcessMessages();
    if (generation == engine_.ItemsGeneration) engine_.UpdateSingleItem(*item);
  }
}

void TRavo::CheckAllItems1Click() {
  {
    RowBatch batch(*this);
    CheckTriggersUpdate = false;
    for (auto& row : rows_) {
      SetRowChecked(row, true);
      if (row.Item) row.Item->WasChecked = true;
    }
  }
  engine_.RefusalHour = -1;
  CheckTriggersUpdate = true;
  UpdateAll.Tag = 0;
  StartUpdateAll();
}

void TRavo::UncheckAllItems1Click() {
  RowBatch batch(*this);
  for (auto& row : rows_) {
    SetRowChecked(row, false);
    if (row.Item) row.Item->WasChecked = false;
  }
}

TRavo::TListMenu TRavo::PopupMenu1Popup() const {
  TListMenu menu{true, true, true, true};
  bool allChecked = true;
  bool noneChecked = true;
  for (const auto& row : rows_) {
    if (!row.Item) continue;
    allChecked = allChecked && row.Checked;
    noneChecked = noneChecked && !row.Checked;
  }
  if (rows_.empty()) {
    menu.checkAll = menu.uncheckAll = false;
  } else {
    menu.checkAll = !allChecked;
    menu.uncheckAll = !noneChecked;
  }
  if (!EditButtonsEnabled) menu = {false, false, false, false};
  return menu;
}

bool TRavo::OverMemberCount(int x, int labelLeft, int widthBefore, int widthThrough) {
  const int offset = x - (labelLeft + 5);
  return widthBefore - 1 < offset && offset < widthThrough - 1;
}

std::vector<std::string> TRavo::ReadCheckedNames() {
  return SplitCheckedNames(engine_.Globals.Registry.ReadString(kChecked).value_or(""));
}

// The completion handler of the item's client asks for this: the client leaves
// the item now (so the next single-item update can start) and is destroyed
// from the loop, once that handler has returned.
void TRavo::ReleaseItemClient(THostRow* row) {
  if (!IsItemRow(row) || !row->Item->Client) return;
  std::shared_ptr<HttpClient> client(row->Item->Client.release());
  Loop::Post([client] {});
}

}  // namespace ravo
