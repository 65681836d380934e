#pragma once
// The windows and data modules of wendrel, made once in their order and living for the
// program's run. The data modules come before the windows that view them.

#include <memory>

namespace qdx::lbdata {
class TLBDataModule;
}
namespace qdx::lbforms {
class TLBDBEditDialog;
}
namespace qdx::oscdata {
class TDMBrw;
class TDMExp;
class TDMGraph;
} // namespace qdx::oscdata
namespace qdx::oscforms {
class TFormCollect;
}
namespace qdx::commonforms {
class TFormExport;
class TDlgSearchExp;
} // namespace qdx::commonforms

namespace qdx::oscbrowser {

class TFormBrw;
class TOmbriskReport;
class TAboutBox;
class TFormExpSetup;
class TFormGraph;

struct WendrelWindows {
    // A missing or unreadable LB experiment index fails the start (db::DbError).
    WendrelWindows();
    ~WendrelWindows();
    WendrelWindows(const WendrelWindows&) = delete;
    WendrelWindows& operator=(const WendrelWindows&) = delete;

    std::unique_ptr<TFormBrw> FormBrw;
    std::unique_ptr<lbdata::TLBDataModule> LBDataModule;
    std::unique_ptr<lbforms::TLBDBEditDialog> LBDBEditDialog;
    std::unique_ptr<oscdata::TDMBrw> DMBrw;
    std::unique_ptr<oscdata::TDMExp> DMExp;
    std::unique_ptr<oscdata::TDMGraph> DMGraph;
    std::unique_ptr<TOmbriskReport> OmbriskReport;
    std::unique_ptr<TAboutBox> AboutBox;
    std::unique_ptr<oscforms::TFormCollect> FormCollect;
    std::unique_ptr<TFormExpSetup> FormExpSetup;
    std::unique_ptr<TFormGraph> FormGraph;
    std::unique_ptr<commonforms::TFormExport> FormExport;
    std::unique_ptr<commonforms::TDlgSearchExp> DlgSearchExp;
};

} // namespace qdx::oscbrowser
