// QELOIUV1: the view directory. It lists views by their descriptions and sends the session to the one that
// the operator picks. It keeps nothing about a session but that it is there.
#include "operator/definition_utility/notices.h"
#include "operator/definition_utility/queue_access.h"
#include "operator/qeloiuv1/panel.h"
#include "operator/qeloiuv1/qeloiuv1_screens.h"
#include "qel/panel_server.h"
#include "qel/record_template.h"

namespace qel::definitions {
namespace {

constexpr std::string_view filter_panel = screen::panel::QELOISV1;
constexpr std::string_view list_panel = screen::panel::VNOIP021;

using DirectoryScreen = Screen<DirectoryPanel, ListedViews>;

void show_filter(ScreenHeader& header) {
  header.SDBPTBL = filter_panel;
  header.SDBDDEF = "";
  header.SDBCFLD = screen::QELOIDV1::field::VRES;
  header.SDBCROW = header.SDBBEEP = 0;
}

// Each screen brings its own panel data and the names behind its lines, so serve_screen can take
// sessions in any order.
class ViewDirectory : public PanelServer {
 public:
  ViewDirectory() : PanelServer("QELOIUV1.QELNODE") {}

 private:
  Result on_start(const Start&) override { return open_views(); }
  Result on_stop() override {
    views_.reset();
    return rc::ok;
  }
  // Before the first screen it waits without limit, since a count of 0 then means only that nobody
  // has come yet; once used, a count of 0 ends the waiting.
  Timeout wait_time() const override { return used_ && sessions_ == 0 ? no_wait : forever; }

  void serve_screen(Message input) override {
    used_ = true;
    ScreenData& data = *screen_data(*input);
    if (data.header.SDBFUNC == ScreenFunction::left) return;
    DirectoryScreen screen(data);
    const bool escape = screen.header.SDBKEY == screen_key::escape;
    Result message = rc::ok;
    bool chosen = false;
    // A carried area of any other size than the 1600 bytes of ListedViews marks a session that is
    // new here. It is counted and starts with an empty filter and list.
    if (data.carried().size() != sizeof screen.carried) {
      ++sessions_;
      screen.panel = {.VRES = ""};
      clear_list(screen);
    } else if (screen.header.SDBPTBL == filter_panel && !escape) {
      message = read_list(screen);
    } else if (screen.header.SDBPTBL == filter_panel || screen.header.SDBPTBL == list_panel) {
      // The filter panel gets here only with escape, so choose runs for the list panel alone.
      // Escape and a line without a view both lead to the filter.
      chosen = !escape && choose(screen);
      if (!chosen) show_filter(screen.header);
    }

    // This follows the branches because read_list and show_filter may have changed the panel
    // table.
    set_usual_flags(screen.panel.flags.bits, screen.header.SDBPTBL == filter_panel);
    ScreenOutput output = screen.output(message);
    // The chosen view gets the header alone, without this panel's data or names.
    if (chosen) output = {output.header};
    TemplateOptions layout = template_of<DirectoryPanel>().options();
    if (const Result failure = answer_screen(*input, output, &layout)) {
      log(input->MSGTYPE, rc::screen_not_exchanged,
          {.inserts = {input->MSGSRC.str(), std::to_string(failure)}});
    }
  }

  Result open_views() { return views_.emplace(name(), resource_name(view_queue)).result(); }

  static void clear_list(DirectoryScreen& screen) {
    std::ranges::fill(screen.panel.LINES, "");
    screen.panel.LINES_scroll = {};
    screen.carried = {};
  }

  Result read_list(DirectoryScreen& screen) {
    const Text<17> filter = screen.panel.VRES.view();
    const bool all = begins_blank(filter.raw());
    std::vector<ViewRecord> found;
    const auto collect = [&](ByteView bytes) {
      found.push_back(*record_in<ViewRecord>(bytes));
      // The answer turns false with the 200th record, which keeps found within the carried names.
      return found.size() < most_listed_views;
    };
    const Result failure =
        all ? scan(*views_, view_queue, std::string(Name().raw()), {}, collect)
            : scan(*views_, view_queue, std::string(filter.raw()), view_resource_index, collect);
    if (failure != rc::ok) {
      // The handle may have gone with the queue server.
      if (const Result lost = open_views()) end(lost);
      return failure;
    }
    if (found.empty()) return rc::no_view_found;

    // Sorting comes after the limit, so a longer directory shows the first 200 views of the scan,
    // not the first 200 descriptions.
    std::ranges::stable_sort(found, {}, [](const ViewRecord& view) { return view.description.raw(); });
    // Without this, a list of 3 views after one of 12 would leave names 3 to 11 open to choice.
    clear_list(screen);
    for (std::size_t line = 0; line < found.size(); ++line) {
      screen.panel.LINES[line] = " " + found[line].description.str();
      screen.carried.names[line] = found[line].name;
    }
    screen.header.SDBPTBL = list_panel;
    screen.header.SDBCROW = 0;
    return rc::ok;
  }

  bool choose(DirectoryScreen& screen) {
    ScreenHeader& header = screen.header;
    const std::size_t line = screen.panel.LINES_scroll.first_line + header.SDBCROW;
    if (line >= most_listed_views || screen.carried.names[line].blank()) return false;
    // A server started anew has not counted a session that already carries names, so the count may
    // be 0 here.
    if (sessions_ > 0) --sessions_;
    header.SDBVIEW = screen.carried.names[line];
    // The session puts the cursor where the chosen view's definition says.
    header.SDBPTBL = header.SDBDDEF = header.SDBCFLD = "";
    header.SDBCROW = 0;
    return true;
  }

  std::optional<OpenQueue> views_;
  int sessions_ = 0;
  bool used_ = false;
};

}  // namespace
}  // namespace qel::definitions

int main(int argc, char** argv) { return qel::definitions::ViewDirectory().run(argc, argv); }
