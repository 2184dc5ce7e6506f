// The introduction text the builder shows when it opens: 29 lines joined
// by CR LF, the first one empty, no final line break.
#pragma once

namespace vesperin {

inline constexpr char kIntroductionText[] =
    "\r\n"
    "     主要功能：\r\n"
    "\r\n"
    "             1.设定日期，联网计时，到日期才能被打开。\r\n"
    "             2.可以设定密码，也可以不设定密码；\r\n"
    "             3.可以记录文字，密码之类的；\r\n"
    "             4.绝对不会出错，到日期必须能打开\r\n"
    "\r\n"
    "           纯绿色，易储存，体积小等特点。\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "         用途：\r\n"
    "\r\n"
    "     假如，你什么东西，想留给女朋友或家人亲戚 。\r\n"
    "又不想现在就告诉他，\r\n"
    "可你到时候要告诉他的时候你却又不在，那么你就可以用上 \r\n"
    "《Vesperin》把你想说的话，写在上面加密成一个\r\n"
    "加密的文件，可以设定一个日期才能被查看，还可以加上密码。\r\n"
    "\r\n"
    "\r\n"
    "     假如，有钱想留给上学的孩花，又怕他去浪费，你又要出国。\r\n"
    "这时可以设置一个日期到这一天才能打开，\r\n"
    "\r\n"
    "里面可以是银行卡密码，卡号，放置地点等……\r\n"
    "\r\n"
    "       也可以是给女朋友写的情书。设定时间 到时间才能打开。";

}  // namespace vesperin
