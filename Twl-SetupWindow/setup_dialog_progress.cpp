/*
 * Runs a setup procedure on a worker thread and turns its log events into list rows on the
 * dialog's own thread. OnInitDialog prepares the controls and starts the worker as its last step;
 * the worker then sends each event through DialogLog, which blocks until AddEvent has appended the
 * row. The state of the CLOSE button is the one gate for ending the dialog: the worker opens it
 * after the procedure returns, and OnOK and OnCancel both test it. The destructor joins the worker
 * while still serving the thread's message queue.
 */
#include "Twl-SetupWindow/setup_dialog_progress.h"

#include <cstdio>

#include "Twl-SetupWindow/setup_dialog_resources.h"
#include "platform/core/last_error.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_queue.h"

namespace twl::setup {
namespace ui = platform::ui;

namespace {

// Keeps a coloured row's item data from being 0, which RowBackground reads as "no colour" and
// paints white. Black, for example, is stored as 0x80000000.
constexpr uint32_t kRowColourMark = 0x80000000u;
// How long the going dialog waits for its worker between two looks at its
// own queue.
constexpr uint32_t kWorkerJoinStepMs = 10;

// Cuts first, then fills, so the result has exactly `width` bytes: "ERROR" at width 15 gets ten
// blanks behind it.
std::string Padded(std::string_view text, size_t width) {
  std::string column(text.substr(0, std::min(text.size(), width)));
  column.resize(width, ' ');
  return column;
}

}  // namespace

// RowColour holds red in the third byte and the item data wants it in the lowest, so red and blue
// change places: 0xFF8040 becomes 0x804080FF with the mark.
uint32_t RowColourValue(RowColour colour) {
  const auto rgb = static_cast<uint32_t>(colour);
  const uint32_t red = (rgb >> 16) & 0xFF;
  const uint32_t green = (rgb >> 8) & 0xFF;
  const uint32_t blue = rgb & 0xFF;
  return kRowColourMark | (blue << 16) | (green << 8) | red;
}

// The description starts at offset 29 (15 + 1 + 12 + 1), so descriptions line up whatever the
// lengths of the first two columns.
std::string ClipboardLine(std::string_view event, std::string_view error, std::string_view description) {
  std::string line = Padded(event, 15) + " " + Padded(error, 12) + " ";
  line += description;
  line += "\r\n";
  return line;
}

std::string EventListText(const ui::ListView& list) {
  std::string text;
  for (int row = 0; row < list.item_count(); ++row) {
    text += ClipboardLine(list.ItemText(row, 0), list.ItemText(row, 1), list.ItemText(row, 2));
  }
  return text;
}

bool CopyEventsToClipboard(const ui::ListView& list) {
  const std::string text = EventListText(list);
  // One row gives at least 31 characters, so empty text means no rows. Returning here leaves the
  // clipboard's present contents alone.
  if (text.empty()) return false;
  return ui::SetClipboardText(text);
}

// --- the log of a dialog ------------------------------------------------------

void DialogLog::Write(std::string_view event, std::string_view error, std::string_view description,
                      RowColour colour) {
  // Waits until the row is in: the worker's texts live only as long as this call.
  ui::CallOnWindowThread(dialog_, [&](ui::Window& w) -> int64_t {
    // The call hands over a plain Window; a window of another class is skipped without an error.
    if (auto* dialog = dynamic_cast<SetupProgressDialog*>(&w)) dialog->AddEvent(event, error, description, colour);
    return 0;
  });
}

// Static because the framework takes a plain function pointer; FrameworkContext supplies the
// object that comes back as `context`. A null text is shown as an empty description, and kinds
// without a case of their own stay grey.
void DialogLog::DifxDialogLogCallback(DifxLogEvent kind, uint32_t error, const char* text, void* context) {
  auto* log = static_cast<DialogLog*>(context);
  if (!log) return;
  RowColour colour = RowColour::kGrey;
  switch (kind) {
    case kDifxLogSuccess:
      colour = RowColour::kGreen;
      break;
    case kDifxLogWarning:
      colour = RowColour::kYellow;
      break;
    case kDifxLogError:
      colour = RowColour::kRed;
      log->CountFrameworkError(text ? text : "");
      break;
    default:
      break;
  }
  // Code 0 leaves the error column blank instead of showing a text for "no error".
  log->Write(FrameworkEventWord(kind), error != 0 ? ErrorText(error) : std::string(), text ? text : "", colour);
}

// --- the dialog ---------------------------------------------------------------

SetupProgressDialog::SetupProgressDialog(int template_id, Procedure procedure)
    : Dialog(template_id, SetupResources()), procedure_(std::move(procedure)) {}

// The window is destroyed here and not left to the base class, because OnDestroy needs this
// class's override and its skins_ still alive.
SetupProgressDialog::~SetupProgressDialog() {
  DestroyWindow();
  // A row the worker is handing over right now waits on this thread's queue:
  // it is answered (and dropped, the window being gone) while we wait.
  const std::shared_ptr<ui::MessageQueue> queue = ui::MessageQueue::CurrentIfAny();
  // Joins in short steps because one long join could deadlock: the worker would wait for this
  // thread to take its row while this thread waited for the worker.
  while (!worker_.Join(kWorkerJoinStepMs)) {
    if (queue) queue->PumpOnce(false);
  }
}

void SetupProgressDialog::AddEvent(std::string_view event, std::string_view error, std::string_view description,
                                   RowColour colour) {
  auto* list = ItemAs<ui::ListView>(kEventList);
  if (!list) return;
  const int row = list->InsertItem(list->item_count(), event);
  list->SetItemText(row, 1, error);
  list->SetItemText(row, 2, description);
  // The list's skin reads this value back when it draws the row's background.
  list->SetItemData(row, RowColourValue(colour));
  list->EnsureVisible(row);
}

bool SetupProgressDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  skins_.AddStatic(Item(kPurposeText), skin_style::kCentre);
  skins_.AddList(ItemAs<ui::ListView>(kEventList));
  skins_.AddButton(Item(kCloseButton));
  skins_.AddButton(Item(kCopyButton));
  // Must come before StartWorker: when the thread cannot start, that method enables CLOSE at once,
  // and disabling it afterwards would leave a dialog nobody can close.
  EnableItem(kCloseButton, false);
  if (auto* list = ItemAs<ui::ListView>(kEventList)) {
    list->InsertColumn(0, {"EVENT", 100, 0});
    list->InsertColumn(1, {"ERROR", 100, 0});
    list->InsertColumn(2, {"DESCRIPTION", 1500, 0});
    list->SetRedraw(true);
  }
  // Last, because rows, including the one for a failed start, need the columns inserted above.
  StartWorker();
  return true;
}

// The log is created before the thread starts because the worker dereferences log_ straight away.
// The stop token is ignored, so a procedure runs to its end once started.
void SetupProgressDialog::StartWorker() {
  finished_.store(false, std::memory_order_release);
  log_ = std::make_unique<DialogLog>(handle());
  const ui::WindowHandle window = handle();
  const bool started = worker_.Start([this, window](const platform::StopToken&) {
    procedure_(*log_);
    // The worker's last access to the dialog.
    ui::CallOnWindowThread(window, [](ui::Window& w) -> int64_t {
      static_cast<ui::Dialog&>(w).EnableItem(kCloseButton, true);
      return 0;
    });
    // The release store pairs with the acquire in finished(): a thread that reads true also sees
    // the final error count. It follows the enabling of CLOSE, so the button can be usable
    // slightly before finished() is true.
    finished_.store(true, std::memory_order_release);
  });
  if (!started) {
    // Without a worker nobody would ever enable CLOSE: say so and let the
    // user close the dialog.
    AddEvent("ERROR", ErrorText(platform::GetLastError()), "COULD NOT START THE SETUP PROCEDURE", RowColour::kRed);
    EnableItem(kCloseButton, true);
    finished_.store(true, std::memory_order_release);
  }
}

// A missing button counts as disabled.
bool SetupProgressDialog::CloseEnabled() const {
  const ui::Window* close = Item(kCloseButton);
  return close && close->enabled();
}

void SetupProgressDialog::OnOK() {
  // Enter reaches here even while the disabled CLOSE is the default button.
  if (CloseEnabled()) EndDialog(ui::kIdOk);
}

void SetupProgressDialog::OnCancel() {
  if (CloseEnabled()) EndDialog(ui::kIdCancel);
}

bool SetupProgressDialog::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  if (id == kCopyButton && code == ui::notify::kButtonClicked) {
    if (auto* list = ItemAs<ui::ListView>(kEventList)) CopyEventsToClipboard(*list);
    // The click counts as handled even if the copy failed; the user gets no message.
    return true;
  }
  return Dialog::OnCommand(id, code, control);
}

void SetupProgressDialog::OnPaint(ui::DrawingSurface& surface) { PaintSkinBackground(*this, surface, ""); }

// Unhooks the skins while the controls can still be looked up by id; Detach ignores a control that
// is missing.
void SetupProgressDialog::OnDestroy() {
  for (int id : {kPurposeText, kEventList, kCloseButton, kCopyButton}) skins_.Detach(Item(id));
}

// The lambda refers to `procedures`, which must outlive the dialog, and copies the parameter
// `model`, since model_ is not yet initialised when the base class is built.
CTwl_PtDlgInstall::CTwl_PtDlgInstall(SetupProcedures& procedures, Model model)
    : SetupProgressDialog(kInstallDialogTemplate, [&procedures, model](SetupLog& log) { procedures.Install(log, model); }),
      model_(model) {}

CTwl_PtDlgReInstall::CTwl_PtDlgReInstall(SetupProcedures& procedures)
    : SetupProgressDialog(kReinstallDialogTemplate, [&procedures](SetupLog& log) { procedures.Reinstall(log); }) {}

CTwl_PtDlgUninstall::CTwl_PtDlgUninstall(SetupProcedures& procedures)
    : SetupProgressDialog(kUninstallDialogTemplate, [&procedures](SetupLog& log) { procedures.Uninstall(log); }) {}

}  // namespace twl::setup
