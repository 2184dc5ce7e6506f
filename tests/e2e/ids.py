"""The programs' resource ids, read from the headers the code and the .rc
files include, so a test can never drift from the product; and the menus
both programs show, as one table.

    from ids import IDC_MAIN_EDIT, IDM_SEAL, IDC_PROMPT_PASSWORD, IDC_SEALING_DATE
    from ids import BUILDER_MENU, VIEWER_MENU, driver_menu

Every `#define NAME number` of win/gui/main_window_ids.h, win/gui/viewer_ids.h,
strong_viewer/strong_viewer_ids.h and builder/builder_ids.h becomes a module attribute of that name, and so
does every `#define NAME OTHER_NAME` (an alias of an id defined before it).
"""

import re
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
HEADERS = ["win/gui/main_window_ids.h", "win/gui/viewer_ids.h", "strong_viewer/strong_viewer_ids.h", "builder/builder_ids.h"]

# The message box's and dialog's own button ids, which Windows defines.
IDOK, IDCANCEL = 1, 2


def _read(headers):
    ids = {}
    for header in headers:
        text = (REPO / header).read_text(encoding="utf-8")
        for name, value in re.findall(r"^\s*#define\s+(\w+)\s+(\d+)\s*$", text, re.M):
            if ids.get(name, int(value)) != int(value):
                raise ValueError(f"{header}: {name} is defined twice with different values")
            ids[name] = int(value)
        for name, other in re.findall(r"^\s*#define\s+(\w+)\s+([A-Za-z_]\w*)\s*$", text, re.M):
            ids[name] = ids[other]
    return ids


IDS = _read(HEADERS)
globals().update(IDS)

# (popup text, [(item id, item text)]), as the user sees the menu bar.
BUILDER_MENU = [
    ("F.菜单", [(IDS["IDM_NEW"], "E.新建"), (IDS["IDM_SAVE"], "B.保存"), (IDS["IDM_OPEN"], "C.打开"),
               (IDS["IDM_SEAL"], "D.生成加密文件")]),
    ("H.关于", [(IDS["IDM_ABOUT"], "A.关于作者")]),
]
# The viewer has no sealing command.
VIEWER_MENU = [
    ("F.菜单", [(IDS["IDM_NEW"], "E.新建"), (IDS["IDM_SAVE"], "B.保存"), (IDS["IDM_OPEN"], "C.打开")]),
    ("H.关于", [(IDS["IDM_ABOUT"], "A.关于作者")]),
]


def driver_menu(rows):
    """A menu table in the form Driver.menu() returns: GBK texts."""
    return [{"text": popup.encode("gbk"), "popup": [{"text": text.encode("gbk"), "id": id} for id, text in items]}
            for popup, items in rows]
