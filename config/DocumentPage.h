// CDocumentPage: the "Selection" page (template 138). Lists the documents of
// the document folder "<data root>NarrelData\" (TXT, HTM and HTML files) as
// "BASE<tab>EXT" and hands the selected ones to the speech service as a job
// file, to be read aloud (1017) or converted into WAV files (1030). The list
// is filled when the page opens and again after each request.
//
// The listing rules live in DocumentListing.h, so they are tested without widgets.
// GUI thread only.
#pragma once

#include "ConfigPage.h"
#include "LanguageTexts.h"
#include "SettingsRecordFwd.h"

#include <cstdint>

class CJobFileWriter;
class QLabel;
class QListWidget;
class QPushButton;

class CDocumentPage : public platform::ui::CDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 138;
    enum : int { IDC_LIST = 1028, IDC_READ = 1017, IDC_CONVERT = 1030, IDC_TYPE_HEAD = 1033, IDC_FILE_HEAD = 1032 };
    // The extension column, in dialog units from the list's left edge.
    static constexpr int kTabStop = 92;

    // writer: the program's job file writer; it outlives the page.
    CDocumentPage(SettingsRecord &record, CLanguageTexts &texts, CJobFileWriter &writer, QWidget *parent);

    // The page with the program's one job file writer (the page table's factory).
    static platform::ui::CDialog *Make(SettingsRecord &record, CLanguageTexts &texts, QWidget *parent);

protected:
    bool OnInitDialog() override;

private:
    void FillList();
    void OnRequest(QPushButton *button, uint32_t jobType);

    QListWidget *m_list = nullptr;
    QPushButton *m_read = nullptr;
    QPushButton *m_convert = nullptr;
    QLabel *m_typeHead = nullptr;
    QLabel *m_fileHead = nullptr;
    CLanguageTexts &m_texts;
    SettingsRecord &m_record;
    CJobFileWriter &m_writer;
};
