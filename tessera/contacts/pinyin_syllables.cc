// The 471 toneless pinyin syllables, alphabetical; kept apart from the
// ideograph tables so the table generator can use them alone.

#include <algorithm>

#include "tessera/contacts/asian_utils.h"

namespace tessera {

// Each syllable fills one row of kSyllableSlot units and the aggregate initialisation zero-fills
// the units after its last letter. C++ requires a literal's terminating zero to fit its array, so
// kSyllableSlot is at least 7 for the six-letter chuang, shuang and zhuang, and every row holds a
// u'\0'. A row's position is the index syllable() takes; the bracketed counts give the index of
// each line's first entry, eight per line, so inserting or removing an entry shifts every later
// index and must keep kSyllableCount in step.
const char16_t AsianUtils::pinyinTable[kSyllableCount][kSyllableSlot] = {
    /*   0 */ u"a", u"ai", u"an", u"ang", u"ao", u"ba", u"bai", u"ban",
    /*   8 */ u"bang", u"bao", u"bei", u"ben", u"beng", u"bi", u"bian", u"biao",
    /*  16 */ u"bie", u"bin", u"bing", u"biu", u"bo", u"bou", u"bu", u"bui",
    /*  24 */ u"bun", u"ca", u"cai", u"can", u"cang", u"cao", u"ce", u"cen",
    /*  32 */ u"ceng", u"cha", u"chai", u"chan", u"chang", u"chao", u"che", u"chen",
    /*  40 */ u"cheng", u"chi", u"chong", u"chou", u"chu", u"chuai", u"chuan", u"chuang",
    /*  48 */ u"chui", u"chun", u"chuo", u"ci", u"cin", u"cing", u"ciu", u"cong",
    /*  56 */ u"cou", u"cu", u"cuan", u"cui", u"cuk", u"cun", u"cuo", u"cyu",
    /*  64 */ u"cyun", u"da", u"dai", u"dan", u"dang", u"dao", u"de", u"den",
    /*  72 */ u"deng", u"di", u"dia", u"dian", u"diao", u"die", u"ding", u"diu",
    /*  80 */ u"do", u"dong", u"dou", u"du", u"duan", u"dui", u"duk", u"dun",
    /*  88 */ u"dung", u"duo", u"e", u"ei", u"en", u"eng", u"er", u"fa",
    /*  96 */ u"fai", u"fan", u"fang", u"fe", u"fei", u"fen", u"feng", u"fiao",
    /* 104 */ u"fo", u"fong", u"fou", u"fu", u"fui", u"fung", u"ga", u"gai",
    /* 112 */ u"gan", u"gang", u"gao", u"gat", u"ge", u"gei", u"gen", u"geng",
    /* 120 */ u"gi", u"ging", u"go", u"gon", u"gong", u"gou", u"gu", u"gua",
    /* 128 */ u"guai", u"guan", u"guang", u"gui", u"gun", u"gung", u"guo", u"ha",
    /* 136 */ u"hai", u"han", u"hang", u"hao", u"hau", u"he", u"hei", u"hen",
    /* 144 */ u"heng", u"hin", u"hing", u"ho", u"hong", u"hou", u"hu", u"hua",
    /* 152 */ u"huai", u"huan", u"huang", u"hui", u"hun", u"hung", u"huo", u"jan",
    /* 160 */ u"jau", u"je", u"ji", u"jia", u"jian", u"jiang", u"jiao", u"jie",
    /* 168 */ u"jin", u"jing", u"jiong", u"jip", u"jiu", u"ju", u"juan", u"jue",
    /* 176 */ u"jun", u"ka", u"kai", u"kan", u"kang", u"kao", u"ke", u"kei",
    /* 184 */ u"ken", u"keng", u"kin", u"king", u"kiu", u"kong", u"kou", u"ku",
    /* 192 */ u"kua", u"kuai", u"kuan", u"kuang", u"kui", u"kun", u"kuo", u"la",
    /* 200 */ u"lai", u"lan", u"lang", u"lao", u"lap", u"lau", u"le", u"lei",
    /* 208 */ u"leng", u"li", u"lia", u"lian", u"liang", u"liao", u"lie", u"lin",
    /* 216 */ u"ling", u"liu", u"lo", u"long", u"lou", u"lu", u"luan", u"lun",
    /* 224 */ u"lung", u"luo", u"lv", u"lve", u"ma", u"mai", u"mak", u"man",
    /* 232 */ u"mang", u"mao", u"me", u"mei", u"men", u"meng", u"mi", u"mian",
    /* 240 */ u"miao", u"mie", u"min", u"ming", u"miu", u"mo", u"mong", u"mou",
    /* 248 */ u"mu", u"mun", u"na", u"nai", u"nam", u"nan", u"nang", u"nao",
    /* 256 */ u"nau", u"ne", u"nei", u"nen", u"neng", u"ni", u"nian", u"niang",
    /* 264 */ u"niao", u"nie", u"nik", u"nin", u"ning", u"nip", u"niu", u"nong",
    /* 272 */ u"nou", u"nu", u"nuan", u"nun", u"nuo", u"nv", u"nve", u"o",
    /* 280 */ u"on", u"ong", u"ou", u"pa", u"pai", u"pan", u"pang", u"pao",
    /* 288 */ u"pe", u"pei", u"pen", u"peng", u"pi", u"pian", u"piao", u"pie",
    /* 296 */ u"pin", u"ping", u"po", u"pou", u"pu", u"pui", u"qi", u"qia",
    /* 304 */ u"qian", u"qiang", u"qiao", u"qie", u"qin", u"qing", u"qiong", u"qiu",
    /* 312 */ u"qu", u"quan", u"que", u"qun", u"ran", u"rang", u"rao", u"re",
    /* 320 */ u"ren", u"reng", u"ri", u"rong", u"rou", u"ru", u"ruan", u"rui",
    /* 328 */ u"run", u"ruo", u"sa", u"sai", u"san", u"sang", u"sao", u"sau",
    /* 336 */ u"se", u"sei", u"sen", u"seng", u"sha", u"shai", u"shan", u"shang",
    /* 344 */ u"shao", u"she", u"shen", u"sheng", u"shi", u"shou", u"shu", u"shua",
    /* 352 */ u"shuai", u"shuan", u"shuang", u"shui", u"shun", u"shuo", u"si", u"sin",
    /* 360 */ u"siu", u"so", u"song", u"sou", u"su", u"suan", u"sui", u"sun",
    /* 368 */ u"suo", u"ta", u"tai", u"tan", u"tang", u"tao", u"te", u"teng",
    /* 376 */ u"ti", u"tian", u"tiao", u"tie", u"tin", u"ting", u"tiu", u"to",
    /* 384 */ u"tong", u"tou", u"tu", u"tuan", u"tui", u"tun", u"tuo", u"wa",
    /* 392 */ u"wai", u"wan", u"wang", u"wei", u"wen", u"weng", u"wo", u"wong",
    /* 400 */ u"wu", u"wun", u"xi", u"xia", u"xian", u"xiang", u"xiao", u"xie",
    /* 408 */ u"xin", u"xing", u"xiong", u"xiu", u"xu", u"xuan", u"xue", u"xun",
    /* 416 */ u"ya", u"yan", u"yang", u"yao", u"ye", u"yi", u"yin", u"ying",
    /* 424 */ u"yo", u"yong", u"you", u"yu", u"yuan", u"yue", u"yun", u"za",
    /* 432 */ u"zai", u"zan", u"zang", u"zao", u"ze", u"zei", u"zen", u"zeng",
    /* 440 */ u"zha", u"zhai", u"zhan", u"zhang", u"zhao", u"zhe", u"zhei", u"zhen",
    /* 448 */ u"zheng", u"zhi", u"zhong", u"zhou", u"zhu", u"zhua", u"zhuai", u"zhuan",
    /* 456 */ u"zhuang", u"zhui", u"zhun", u"zhuo", u"zi", u"zin", u"zing", u"zong",
    /* 464 */ u"zou", u"zu", u"zuan", u"zui", u"zun", u"zung", u"zuo",
};

// Answers the letters of the syllable at index as a UString: syllable(36) gives "chang", since the
// line starting at 32 reads ceng, cha, chai, chan, chang, and syllable(470) gives "zuo", the last
// entry.
UString AsianUtils::syllable(uint16_t index) {
  // Any index from kSyllableCount up, 471 and beyond, answers an empty string instead of reading
  // past the table; every stored syllable has at least one letter, so an empty answer marks only
  // an out-of-range index.
  if (index >= kSyllableCount) return UString();
  // slot points at the row's first unit inside the static table; nothing is allocated until the
  // string below is built from it.
  const char16_t* slot = pinyinTable[index];
  // std::find stops at the first u'\0', the end of the letters, and its bound keeps the search
  // inside the row, so it never reads into the next one; for "a" it stops after one unit.
  return UString(slot, std::find(slot, slot + kSyllableSlot, u'\0'));
}

}  // namespace tessera
