// Reading update answers: the result code of any line, and any body as the
// answer to a batch of three items and to a single-item update.  A batch
// answer that names none of the batch's items must fail the batch; one whose
// lines all read well must not.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/ResultCode.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Loop.h"

using namespace ravo;

namespace {

struct Desktop {
  Desktop() : base("answer"), ravo(*base.engine, view) {
    for (const char* name : {"a", "b", "g"}) {
      auto item = std::make_unique<TUpdateItem>();
      item->Name = name;
      item->IsGroup = name[0] == 'g';
      THostRow& row = ravo.AddItemRow(std::move(item));
      ravo.SetRowChecked(row, true);
      items.push_back(row.Item.get());
    }
  }
  fuzz::Engine base;
  fuzz::NullView view;
  TRavo ravo;
  TUpdateList items;
};

bool NamesAnItem(const std::string& body) {
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find_first_of("\r\n", start);
    if (end == std::string::npos) end = body.size();
    const std::string line = body.substr(start, end - start);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      const std::string name = line.substr(0, colon);
      if (name == "a" || name == "b" || name == "g") return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Desktop* desktop = new Desktop;
  TRavoGlobals& engine = *desktop->base.engine;
  const std::string body(reinterpret_cast<const char*>(data), size);

  const int code = ParseResultCode(body);
  if (code < -1 || code > 99) std::abort();

  engine.ResetRetryDelay();
  desktop->ravo.RetryUpdateTimer().Stop();
  engine.Batch = desktop->items;
  engine.LastBatch = false;
  engine.BatchGeneration = engine.ItemsGeneration;  // the batch of the rows as they are
  engine.UpdateClient.RcvdStream = std::make_unique<std::string>(body);
  engine.UpdateDone(engine.UpdateClient, HttpRequest::Get, 0);
  const bool retired = Loop::Terminating();
  if (!retired) {
    if (engine.UpdateClient.RcvdStream) std::abort();  // the stream is always released
    if (!NamesAnItem(body) && !desktop->ravo.RetryUpdateTimer().Enabled()) std::abort();
  }

  TUpdateItem& single = *desktop->items[0];
  HttpClient client;
  client.RcvdStream = std::make_unique<std::string>(body);
  desktop->ravo.RetryUpdateTimer().Stop();
  engine.ItemUpdateDone(single, client, HttpRequest::Get, 0);
  if (!Loop::Terminating() && ParseResultCode(body.substr(0, 255)) == -1 &&
      !desktop->ravo.RetryUpdateTimer().Enabled()) {
    std::abort();
  }
  Loop::ProcessMessages();
  Loop::ResetTerminating();
  desktop->base.EmptyLog();
  return 0;
}
