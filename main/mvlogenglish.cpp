// English log texts. Every Japanese text the library logs (a whole entry, a format, or a piece put
// into a line) has its row here, grouped by the file that logs it. With SetLogEnglish(1) the log
// entry points look up whole texts and formats, and the places that put pieces together look up
// the pieces (LogTranslate); the error record gets the English text too. The log_english native
// check fails when a Japanese literal in main/ or framework/ has no row (so a new log line cannot
// be forgotten), when a row's literal is gone, or when an English form changes the conversions
// or the line feeds of its text.
#include "mvlogenglish.h"
#include "mvlog.h"

#include <wchar.h>

namespace Morva {

// Pairs each Japanese log text with its English form and finds a text's row by exact match.
// SetLogEnglish stores the switch in LogState, and LogTranslate reads it on each call before it
// walks this constant table from the top. What comes back is either a row's English literal or the
// caller's own pointer, as nothing is copied or formatted here. A format must therefore be looked
// up before its values go in: once %s has become a file name, the text equals no row. Each English
// format keeps its conversions in the Japanese order, because variable arguments are read by
// position.
const LogEnglishEntry LogEnglishTable[] = {
    // main/mvarchive_.cpp
    {L"(メモリ上のアーカイブ)", L"(archive in memory)"},
    {L"アーカイブ %s のヘッダが正しくありません", L"The header of the archive %s is not valid"},
    {L"アーカイブ %s のファイル情報を展開できません(鍵が違うか、データが壊れています)",
     L"Cannot unpack the file table of the archive %s (wrong key, or damaged data)"},
    {L"アーカイブ %s の中のファイル %s のデータが正しくありません",
     L"In the archive %s the data of the file %s is not valid"},
    {L"同時に開けるファイルの数が限界を超えました", L"Too many files are open at once"},
    {L"ファイルの情報を格納するメモリの確保に失敗しました", L"Failed to allocate memory for a file's information"},

    // main/mvasyncload.cpp
    {L"非同期読み込み処理の初期化...", L"Initialising asynchronous loading..."},
    {L"成功\n", L"succeeded\n"},
    {L"非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました",
     L"Failed to allocate %d bytes for asynchronous load data"},
    {L"非同期読み込みデータの数が許容量を越えました終了します", L"Too many asynchronous loads are waiting: ending"},
    {L"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました",
     L"A call to the main thread was asked for from outside the asynchronous loader threads"},
    {L"非同期読み込みスレッドからメインスレッドへの処理依頼数が許容量を越えました終了します",
     L"Too many calls from the asynchronous loader threads to the main thread are waiting: ending"},

    // main/mvdrawbatch.cpp
    {L"メモリの確保に失敗しました in G_D3D_DrawCircle", L"Failed to allocate memory in G_D3D_DrawCircle"},

    // main/mvfile.cpp
    {L"ファイルアクセス処理の初期化...", L"Initialising file access..."},

    // main/mvfont.cpp
    {L"デフォルトフォントに内蔵の代替フォントを使用します", L"The default font uses the built-in fallback font"},
    {L"デフォルトフォントの書体：%s", L"Default font face: %s"},
    {L"(既定)", L"(default)"},
    {L"フォントデータファイルを読み込めません：%s", L"Cannot read the font data file: %s"},
    {L"フォントデータファイルを展開するメモリ領域 %u Byte の確保に失敗しました",
     L"Failed to allocate %u bytes to unpack the font data file"},
    {L"フォントの初期化を行います", L"Initialising fonts"},
    {L"フォントの初期化は正常に終了しました", L"Fonts initialised successfully"},
    {L"フォントファイルイメージを一時的に保存するメモリ領域の確保に失敗しました",
     L"Failed to allocate memory to hold the font file image"},
    {L"フォントデータファイル %s のオープンに失敗しました", L"Failed to open the font data file %s"},
    {L"フォントデータファイル %s の読み込みに失敗しました", L"Failed to read the font data file %s"},
    {L"フォントタイプ 0x%x は使用できません", L"Font type 0x%x cannot be used"},
    {L"フォントを作り直すための作業用メモリの確保に失敗しました", L"Failed to allocate work memory to make the font again"},

    // main/mvfontcache.cpp
    {L"文字キャッシュに一文字分の領域も確保できません( セルサイズ %d )",
     L"The glyph cache cannot hold even one character ( cell size %d )"},
    {L"文字キャッシュ基本イメージ用のメモリの確保に失敗しました",
     L"Failed to allocate memory for the base image of the glyph cache"},
    {L"テクスチャ文字キャッシュの作成に失敗しました", L"Failed to create the texture of the glyph cache"},
    {L"フォントの作業用バッファの作成に失敗しました", L"Failed to create the font's work buffer"},

    // main/mvfontdata.cpp
    {L"フォントデータファイルではありません", L"not a font data file"},
    {L"対応していないバージョンのフォントデータファイルです", L"a font data file of an unsupported version"},
    {L"ヘッダー部の展開に失敗しました", L"failed to unpack the header"},
    {L"文字数又はカーニングペア数がデータの大きさと合いません",
     L"the character count or the kerning pair count does not fit the data size"},
    {L"文字イメージ領域の位置がファイルの外を指しています", L"the glyph image area points outside the file"},
    {L"文字イメージの形式が不明です", L"unknown glyph image format"},
    {L"文字キャッシュのセルサイズが０です", L"the glyph cache cell size is 0"},
    {L"文字イメージがイメージ領域に収まっていません", L"a glyph image does not fit in the image area"},
    {L"0x10000以上の文字コードの文字数がヘッダーと合いません",
     L"the count of characters from 0x10000 up does not match the header"},
    {L"文字の大きさ、行の高さ又はセルサイズが上限を超えているか互いに合いません",
     L"the character size, the line height or the cell size is over its limit or does not fit the others"},
    {L"作業用メモリが足りません", L"not enough work memory"},

    // main/mvfontdraw.cpp
    {L"フォントハンドル値が異常です", L"Invalid font handle value"},

    // main/mvgraphhandle.cpp
    {L"グラフィックを復帰します", L"Restoring graphics"},
    {L"メモリからの画像データのローができませんでした", L"Could not load the image data from memory"},
    {L"グラフィックの復帰が完了しました", L"Graphics restored"},

    // main/mvgraphsave.cpp
    {L"画素を読み取れません: %s", L"Cannot read the pixels back: %s"},
    {L"画面がありません", L"there is no screen"},
    {L"描画可能グラフィックではありません", L"the graph is not a render target"},
    {L"範囲が画面かグラフィックの外にあります", L"the rectangle lies outside the screen or the graph"},
    {L"描画装置から読み取れませんでした", L"the graphics device could not read them"},
    {L"画像ファイルの名前が不正です", L"The image file name is not valid"},
    {L"画像ファイル %s を書き出せませんでした", L"Could not write the image file %s"},

    // main/mvgraphload.cpp
    {L"透過色の縁を処理するメモリ領域の確保に失敗しました", L"Failed to allocate memory to bleed the transparent colour's edges"},
    {L"グラフィックのサイズ %d x %d が大きすぎます", L"The graph size %d x %d is too large"},
    {L"転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました",
     L"Failed to allocate memory to keep the file name of the image to transfer"},
    {L"転送する画像データを保存するメモリ領域の確保に失敗しました",
     L"Failed to allocate memory to keep the image data to transfer"},
    {L"転送する基本イメージを保存するメモリ領域の確保に失敗しました",
     L"Failed to allocate memory to keep the base image to transfer"},
    {L"画像ファイル %s のオープンに失敗しました", L"Failed to open the image file %s"},
    {L"グラフィックの分割に失敗しました。分割後の総サイズが分割元の画像よりも大きい指定になってしまっています。 in CreateDivGraphFromGraphImage",
     L"Failed to divide the graphic: the divided parts together are larger than the source image. in CreateDivGraphFromGraphImage"},
    {L"グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage",
     L"Failed to divide the graphic in CreateDivGraphFromGraphImage"},
    {L"画像ファイル %s のロードに失敗しました", L"Failed to load the image file %s"},
    {L"画像ファイル %s の分割読み込みに失敗しました", L"Failed to load the image file %s divided"},

    // main/mvgraphorig.cpp
    {L"描画対象にできるグラフィックのサイズ %d x %d がテクスチャの最大サイズ %d を超えています", L"The render-target graph size %d x %d exceeds the largest texture size %d"},
    {L"グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました",
     L"Failed to allocate memory to keep the graphic's original image data"},
    {L"ブレンド画像用メモリイメージの作成に失敗しました", L"Failed to create the memory image of the blend image"},
    {L"メモリイメージの作成に失敗しました", L"Failed to create the memory image"},
    {L"テクスチャ描画情報の作成に失敗しました", L"Failed to create the texture draw information"},
    {L"画像描画情報格納用メモリの確保に失敗しました", L"Failed to allocate memory for the image draw information"},
    {L"標準イメージ用のメモリ確保に失敗しました", L"Failed to allocate memory for the standard image"},

    // main/mvhandle.cpp
    {L"%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません",
     L"The number of %s handles has reached its limit ( %d ): no new handle can be made"},
    {L"%sハンドルのデータを格納するメモリ領域の確保に失敗しました",
     L"Failed to allocate memory for the data of a %s handle"},

    // main/mvheap.cpp
    {L"SubHeapMemory Error : 使用しているメモリタグがある状態でヒープメモリを外そうとしました  HeapMemInfo->UseMemTagCount:%d",
     L"SubHeapMemory Error : tried to remove heap memory while memory tags in it are in use  HeapMemInfo->UseMemTagCount:%d"},
    {L"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用メモリタグでした",
     L"SubHeapMemory Error : the first tag of the heap memory was a used memory tag"},
    {L"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用しているヒープメモリ情報と一致しません MemTag->UseHeapMem:0x%016llx  HeapMemInfo:0x%016llx",
     L"SubHeapMemory Error : the first tag of the heap memory does not match the heap memory information it uses MemTag->UseHeapMem:0x%016llx  HeapMemInfo:0x%016llx"},
    {L"SubHeapMemory Error : ヒープメモリを使用している使用メモリタグが二つ以上あります",
     L"SubHeapMemory Error : two or more used memory tags use the heap memory"},
    {L"FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
     L"FreeMemory Error : the memory tag's MagicID is invalid: a wrong memory address was passed, or the memory is corrupted"},
    {L"ReallocMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
     L"ReallocMemory Error : the memory tag's MagicID is invalid: a wrong memory address was passed, or the memory is corrupted"},
    {L"GetAllocSize Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
     L"GetAllocSize Error : the memory tag's MagicID is invalid: a wrong memory address was passed, or the memory is corrupted"},
    {L"ヒープ用メモリの確保に失敗しました", L"Failed to allocate memory for the heap"},
    {L"SubHeapMemory Error : 指定されたメモリアドレスを持つヒープメモリが見つかりません  HeapAddress:0x%016llx",
     L"SubHeapMemory Error : no heap memory has the given memory address  HeapAddress:0x%016llx"},
    {L"TLSF カテゴリ構造エラー 1  MemTag->Size %d", L"TLSF category structure error 1  MemTag->Size %d"},
    {L"TLSF カテゴリ構造エラー 2  MemTag->Size %d", L"TLSF category structure error 2  MemTag->Size %d"},
    {L"FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます",
     L"FreeMemory Error : the debug area is damaged: memory was probably written out of bounds"},
    {L"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました",
     L"FreeMemory Error : tried to free memory that was freed already"},
    {L"ReallocMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます",
     L"ReallocMemory Error : the debug area is damaged: memory was probably written out of bounds"},
    {L"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました",
     L"ReallocMemory Error : tried to reallocate memory that was freed already"},
    {L"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました",
     L"GetAllocSize Error : tried to get the allocated size of memory that was freed already"},
    {L"HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = %s",
     L"HeapErrorCheck Error : a memory tag is outside the heap memory obtained  Heap->UseSeparateInfo = %s"},
    {L"HeapErrorCheck Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています",
     L"HeapErrorCheck Error : the memory tag's MagicID is invalid: a wrong memory address was passed, or the memory is corrupted"},
    {L"HeapErrorCheck Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます",
     L"HeapErrorCheck Error : the debug area is damaged: memory was probably written out of bounds"},
    {L"HeapErrorCheck Error : メモリタグのアラインが不正です  Heap->UseSeparateInfo = %s",
     L"HeapErrorCheck Error : a memory tag is misaligned  Heap->UseSeparateInfo = %s"},
    {L"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   ( Heap->TotalUseSize + Heap->TotalFreeSize ):%lld",
     L"HeapErrorCheck Error : the total memory size does not match  TotalSize:%lld   ( Heap->TotalUseSize + Heap->TotalFreeSize ):%lld"},
    {L"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   TotalSize2:%lld",
     L"HeapErrorCheck Error : the total memory size does not match  TotalSize:%lld   TotalSize2:%lld"},
    {L"HeapErrorCheck Error : メモリタグの連結情報が不正です  ( MemTag->Prev->AllocAddress + MemTag->Prev->Size ):0x%016llx  MemTag->AllocAddress:0x%016llx",
     L"HeapErrorCheck Error : the links between memory tags are invalid  ( MemTag->Prev->AllocAddress + MemTag->Prev->Size ):0x%016llx  MemTag->AllocAddress:0x%016llx"},
    {L"HeapErrorCheck Error : メモリタグの連結情報が不正です  ( MemTag->Prev + MemTag->Prev->Size ):0x%016llx  MemTag:0x%016llx",
     L"HeapErrorCheck Error : the links between memory tags are invalid  ( MemTag->Prev + MemTag->Prev->Size ):0x%016llx  MemTag:0x%016llx"},
    {L"HeapErrorCheck Error : メモリタグの連結情報が不正です  MemTag->Next->AllocAddress:0x%016llx  ( MemTag->AllocAddress + MemTag->Size ):0x%016llx",
     L"HeapErrorCheck Error : the links between memory tags are invalid  MemTag->Next->AllocAddress:0x%016llx  ( MemTag->AllocAddress + MemTag->Size ):0x%016llx"},
    {L"HeapErrorCheck Error : メモリタグの連結情報が不正です  MemTag->Next:0x%016llx  ( MemTag + MemTag->Size ):0x%016llx",
     L"HeapErrorCheck Error : the links between memory tags are invalid  MemTag->Next:0x%016llx  ( MemTag + MemTag->Size ):0x%016llx"},
    {L"HeapErrorCheck Error : 空きメモリタグが下位メモリアドレス方向に連続しています",
     L"HeapErrorCheck Error : two free memory tags follow each other towards lower addresses"},
    {L"HeapErrorCheck Error : 空きメモリタグが上位メモリアドレス方向に連続しています",
     L"HeapErrorCheck Error : two free memory tags follow each other towards higher addresses"},
    {L"HeapErrorCheck Error : タグ配列分離タイプの未使用タグの数が一致しません  TagNum:%d  ( Heap->SepTagArrayLength - Heap->SepTagArrayUseNum ):%d",
     L"HeapErrorCheck Error : the count of unused tags of the separate tag array does not match  TagNum:%d  ( Heap->SepTagArrayLength - Heap->SepTagArrayUseNum ):%d"},
    {L"HeapErrorCheck Error : ヒープメモリ情報分離タイプの未使用情報の数が一致しません  HeapMemNum:%d  ( Heap->SepHeapMemArrayLength - Heap->SepHeapMemArrayUseNum ):%d",
     L"HeapErrorCheck Error : the count of unused entries of the separate heap memory information does not match  HeapMemNum:%d  ( Heap->SepHeapMemArrayLength - Heap->SepHeapMemArrayUseNum ):%d"},
    {L"HeapErrorCheck Error : 使用メモリタグのリストの中に空きメモリタグがありました",
     L"HeapErrorCheck Error : the list of used memory tags holds a free memory tag"},
    {L"HeapErrorCheck Error : 使用メモリタグの数が一致しません  UseNum:%d  Heap->UseTagNum:%d",
     L"HeapErrorCheck Error : the count of used memory tags does not match  UseNum:%d  Heap->UseTagNum:%d"},
    {L"HeapErrorCheck Error : 使用メモリのサイズが一致しません  TotalUseSize:%lld  Heap->TotalUseSize:%lld",
     L"HeapErrorCheck Error : the size of the used memory does not match  TotalUseSize:%lld  Heap->TotalUseSize:%lld"},
    {L"HeapErrorCheck Error : ユーザーメモリのアラインが指定されたアラインと異なります  MemTag->UserAddress:0x%016llx  Heap->Aligned:0x%08x",
     L"HeapErrorCheck Error : user memory is not aligned as asked  MemTag->UserAddress:0x%016llx  Heap->Aligned:0x%08x"},
    {L"HeapErrorCheck Error : ユーザーメモリが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = %s",
     L"HeapErrorCheck Error : user memory is outside the heap memory obtained  Heap->UseSeparateInfo = %s"},
    {L"HeapErrorCheck Error : TLSFエラー　　カテゴリ１テーブルエラー",
     L"HeapErrorCheck Error : TLSF error  category 1 table error"},
    {L"HeapErrorCheck Error : TLSFエラー　　カテゴリ２テーブルエラー",
     L"HeapErrorCheck Error : TLSF error  category 2 table error"},
    {L"HeapErrorCheck Error : TLSFエラー　　空きメモリタグサイズエラー  MSB:%d  i:%d  SLI:%d  j:%d",
     L"HeapErrorCheck Error : TLSF error  free memory tag size error  MSB:%d  i:%d  SLI:%d  j:%d"},
    {L"HeapErrorCheck Error : TLSFエラー　　空きメモリタグカテゴリ情報エラー  MemTag->FLI:%d  MSB:%d  MemTag->SLI:%d  SLI:%d",
     L"HeapErrorCheck Error : TLSF error  free memory tag category error  MemTag->FLI:%d  MSB:%d  MemTag->SLI:%d  SLI:%d"},
    {L"HeapErrorCheck Error : TLSFエラー　　空きメモリタグリストに使用メモリタグが含まれていました",
     L"HeapErrorCheck Error : TLSF error  the list of free memory tags held a used memory tag"},
    {L"HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:%d  Heap->FreeTagNum:%d",
     L"HeapErrorCheck Error : the count of free memory tags does not match  FreeNum:%d  Heap->FreeTagNum:%d"},
    {L"HeapErrorCheck Error : 空きメモリのサイズが一致しません  TotalFreeSize:%lld  Heap->TotalFreeSize:%lld",
     L"HeapErrorCheck Error : the size of the free memory does not match  TotalFreeSize:%lld  Heap->TotalFreeSize:%lld"},

    // main/mvimagebgra.cpp
    {L"画像の大きさが不正です", L"the image size is not valid"},
    {L"画素データが足りません", L"not enough pixel data"},
    {L"画素データが足りないかメモリが足りません", L"not enough pixel data, or not enough memory"},

    // main/mvimagebmp.cpp
    {L"ヘッダが欠けています", L"the header is cut short"},
    {L"ビットマスクが欠けています", L"the bit masks are cut short"},
    {L"パレットが欠けています", L"the palette is cut short"},
    {L"画素データがありません", L"no pixel data"},
    {L"メモリが足りません", L"not enough memory"},
    {L"ランレングスデータが壊れているか画像の外を指しています",
     L"the run-length data is broken or points outside the image"},
    {L"ビットマスクが不正です", L"the bit masks are not valid"},
    {L"ランレングス圧縮とビット数が合いません", L"the run-length compression does not fit the bit count"},
    {L"ビット数が不正です", L"the bit count is not valid"},
    {L"圧縮形式が不正です", L"the compression is not valid"},
    {L"システムによる画素の変換に失敗しました", L"the system failed to convert the pixels"},

    // main/mvimagedds.cpp
    {L"対応していない画素形式です", L"an unsupported pixel format"},

    // main/mvimageencode.cpp
    {L" 画像の書き出しに失敗しました: ", L" image write failed: "},
    {L"画像が大きすぎます", L"the image is too large"},
    {L"画像を保存できません: %s", L"Cannot save the image: %s"},
    {L"その形式のファイルは書けません", L"no such file type can be written"},
    {L"JPEG の画質は 0 から 100 までです", L"the JPEG quality goes from 0 to 100"},
    {L"画像がないか大きさが不正です", L"there is no image, or its size is not valid"},
    {L"ブロック圧縮された画像を展開できません", L"the block-compressed image cannot be decoded"},
    {L"画像の画素を変換できません", L"the image's pixels cannot be converted"},

    // main/mvimageload.cpp
    {L" 画像の読み込みに失敗しました: ", L" image load failed: "},
    {L"画像データの形式を判別できませんでした\n", L"Could not tell the format of the image data\n"},
    {L"画像データを読むメモリが足りません\n", L"Not enough memory to read the image data\n"},
    {L"画像ファイル %s を開けませんでした", L"Could not open the image file %s"},
    {L"画像の変換に必要なメモリが足りません\n", L"Not enough memory to convert the image\n"},

    // main/mvimagetga.cpp
    {L"画素データが壊れているか足りません", L"the pixel data is broken or cut short"},
    {L"カラーマップの外を指す画素があります", L"a pixel points outside the colour map"},
    {L"カラーマップが大きすぎます", L"the colour map is too large"},
    {L"カラーマップが欠けています", L"the colour map is cut short"},

    // main/mvringbuffer.cpp
    {L"リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)",
     L"Failed to reallocate the ring buffer (size asked for: %d byte)"},

    // main/mvscreen.cpp
    {L"画面サイズ %d x %d は作成できません（最大 %d x %d）", L"A screen of %d x %d cannot be made (at most %d x %d)"},

    // main/mvsound.cpp
    {L"DirectSound の初期化は正常に終了しました", L"DirectSound initialised successfully"},
    {L"BEEP音用のサウンドバッファの作成に失敗しました", L"Failed to create the sound buffer of the beep"},

    // main/mvsounddata.h
    {L"音のデータを読めませんでした", L"the sound data could not be read"},
    {L"WAV でも Ogg Vorbis でもありません", L"neither WAV nor Ogg Vorbis"},
    {L"Ogg Vorbis のヘッダーを読めませんでした", L"the Ogg Vorbis headers could not be read"},
    {L"1 チャンネルと 2 チャンネル以外の音には対応していません", L"only sounds of 1 or 2 channels are supported"},
    {L"サンプリングレートが正しくありません", L"the sampling rate is not valid"},
    {L"音が長すぎて一度に読み込めません", L"the sound is too long to load at once"},
    {L"音のデータがありません", L"the sound has no data"},
    {L"この圧縮形式を PCM に変換するコーデックがありません", L"no codec converts this compressed form to PCM"},

    // main/mvsoundmusic.cpp
    {L"音楽ファイル %s の読み込みに失敗しました: %s", L"Failed to load the music file %s: %s"},
    {L"メモリ上の音楽データの読み込みに失敗しました: %s", L"Failed to load the music data in memory: %s"},
    {L"音楽ファイル %s を開けませんでした", L"Could not open the music file %s"},

    // main/mvsoundplay.cpp
    {L"サウンドファイル %s の読み込みに失敗しました: %s", L"Failed to load the sound file %s: %s"},
    {L"メモリ上のサウンドデータの読み込みに失敗しました: %s", L"Failed to load the sound data in memory: %s"},
    {L"サウンドファイル %s を開けませんでした", L"Could not open the sound file %s"},

    // main/mvsoundvorbis.cpp
    {L"Ogg Vorbis のデータが壊れています", L"the Ogg Vorbis data is damaged"},
    {L"Ogg Vorbis の途中で形式が変わっています", L"the Ogg Vorbis stream changes its format part way"},

    // main/mvsoundwav.cpp
    {L"拡張形式の fmt チャンクが短すぎます", L"the extensible fmt chunk is too short"},
    {L"拡張形式の WAV は PCM と浮動小数点のものにだけ対応しています", L"extensible WAV files are supported only for PCM and floating point"},
    {L"ブロックの大きさが 0 です", L"the block size is 0"},
    {L"PCM のビット数とブロックの大きさが対応していない組み合わせです", L"the PCM bit count and block size do not go together"},
    {L"fmt チャンクが短すぎます", L"the fmt chunk is too short"},
    {L"fmt チャンクがファイルの終わりを越えています", L"the fmt chunk runs past the end of the file"},
    {L"fmt チャンクを読めませんでした", L"the fmt chunk could not be read"},
    {L"data チャンクがファイルの終わりを越えています", L"the data chunk runs past the end of the file"},
    {L"fmt チャンクがありません", L"there is no fmt chunk"},
    {L"data チャンクがありません", L"there is no data chunk"},

    // main/mvusecliblive2dcubism4.cpp
    {L"Live2D Cubism Core ライブラリ %s を読み込みました", L"Loaded the Live2D Cubism Core library %s"},

    // main/windows/mvbaseimagewin.cpp
    {L"ＤＩＢの作成に失敗しました2\n", L"Failed to create the DIB 2\n"},
    {L"ＤＩＢの作成に失敗しました3\n", L"Failed to create the DIB 3\n"},
    {L"ＤＩＢの描画に失敗しました\n", L"Failed to draw the DIB\n"},
    {L"２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n",
     L"Failed to allocate memory for the graphic in 24-bit colour\n"},

    // main/windows/mvdinputwin.cpp
    {L"取得に失敗。", L"failed to obtain it."},
    {L"エラーコード 0x%x", L"error code 0x%x"},
    {L"引き続き初期化処理... ", L"Initialising it... "},
    {L"初期化に失敗。", L"failed to initialise it."},
    {L"初期化成功", L"initialised"},
    {L"DirectInput7 の取得中... ", L"Obtaining DirectInput7... "},
    {L"DirectInput8 の取得を試みます...", L"Trying DirectInput8..."},

    // main/windows/mvdisplaywin.cpp
    {L"画面モードの変更に失敗しました、ディスプレイ全体に拡大して表示します", L"Failed to change the display mode: the picture is scaled to the whole display"},
    {L"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", L"No.%d  monitor name: %s  %dx%d  %dbit  %dHz"},
    {L"ディスプレイ情報のセットアップ完了", L"Display information set up"},
    {L"ディスプレイ情報のセットアップ開始", L"Setting up the display information"},
    {L"モニターの数：%d  ディスプレイデバイスの数：%d", L"Monitors: %d  display devices: %d"},
    {L"[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました",
     L"[error] Failed to allocate memory for the display information"},

    // main/windows/mvfilewin.cpp
    {L"ファイル読み込みキャッシュ用メモリの確保に失敗しました", L"Failed to allocate memory for the file read cache"},
    {L"ファイルアクセス専用スレッドの作成に失敗しました", L"Failed to create the file access thread"},
    {L"ファイルのオープンに失敗しました", L"Failed to open the file"},

    // main/windows/mvfontwin.cpp
    {L"ＭＳ ゴシック", L"MS Gothic"},
    {L"デバイスコンテキストの取得に失敗しました", L"Failed to get the device context"},
    {L"書体 %s の代わりに %s を使用します", L"The face %s is drawn with %s"},
    {L"フォントが持つ文字の情報を格納するメモリの確保に失敗しました",
     L"Failed to allocate memory for the information of the font's characters"},
    {L"メモリの確保に失敗しました in CFont", L"Failed to allocate memory in CFont"},
    {L"フォントキャッシュ用の DIB の作成に失敗しました in CFont",
     L"Failed to create the DIB of the font cache in CFont"},
    {L"カーニングペア情報を一時的に格納するメモリの確保に失敗しました in CFont",
     L"Failed to allocate memory to hold the kerning pairs for a while in CFont"},
    {L"カーニングペア情報を格納するメモリの確保に失敗しました in CFont",
     L"Failed to allocate memory for the kerning pairs in CFont"},
    {L"テキストキャッシュサーフェスのデバイスコンテキストの取得に失敗しました",
     L"Failed to get the device context of the text cache surface"},
    {L"Win32API GetCharacterPlacement が失敗しました", L"Win32API GetCharacterPlacement failed"},
    {L"Win32API GetGlyphOutline が失敗しました", L"Win32API GetGlyphOutline failed"},
    {L"アンチエイリアス文字取得用バッファの確保に失敗しました",
     L"Failed to allocate the buffer for antialiased glyphs"},
    {L"フォントの作成に失敗しました", L"Failed to create the font"},
    {L"指定のフォントの作成に失敗しました", L"Failed to create the font asked for"},

    // main/windows/mvgraphicsd3d11batch.cpp
    {L"ID3D11BlendState の作成に失敗しました　箇所２", L"Failed to create ID3D11BlendState  place 2"},
    {L"ID3D11SamplerState の作成に失敗しました　箇所２", L"Failed to create ID3D11SamplerState  place 2"},
    {L"ID3D11RasterizerState の作成に失敗しました　箇所２", L"Failed to create ID3D11RasterizerState  place 2"},

    // main/windows/mvgraphicsd3d11buffers.cpp
    {L"標準描画用の頂点バッファの作成.... ", L"Creating the vertex buffer for standard drawing.... "},
    {L"定数バッファのサイズは１６の倍数である必要があります",
     L"The size of a constant buffer must be a multiple of 16"},
    {L"定数バッファ情報を格納するメモリ領域の確保に失敗しました",
     L"Failed to allocate memory for the constant buffer information"},
    {L"定数バッファ用の ID3D11Buffer の作成に失敗しました", L"Failed to create the ID3D11Buffer of a constant buffer"},
    {L"各種シェーダー用定数バッファの作成.... ", L"Creating the constant buffers of the shaders.... "},
    {L"各種 ID3D11InputLayout の作成.... ", L"Creating the ID3D11InputLayouts.... "},
    {L"標準描画用の ID3D11InputLayout の作成に失敗", L"Failed to create the ID3D11InputLayout for standard drawing"},
    {L"単純転送用の ID3D11InputLayout の作成に失敗", L"Failed to create the ID3D11InputLayout for simple blits"},
    {L"テクスチャ座標8個の単純転送用の ID3D11InputLayout の作成に失敗",
     L"Failed to create the ID3D11InputLayout for simple blits with 8 texture coordinates"},
    {L"画像の単純転送処理の初期化... ", L"Initialising the simple image blit... "},
    {L"ID3D11BlendState の作成に失敗しました　箇所１", L"Failed to create ID3D11BlendState  place 1"},
    {L"ID3D11SamplerState の作成に失敗しました　箇所１", L"Failed to create ID3D11SamplerState  place 1"},
    {L"ID3D11RasterizerState の作成に失敗しました　箇所１", L"Failed to create ID3D11RasterizerState  place 1"},
    {L"ID3D11DepthStencilState の作成に失敗しました　箇所１", L"Failed to create ID3D11DepthStencilState  place 1"},
    {L"成功", L"succeeded"},
    {L"失敗", L"failed"},

    // main/windows/mvgraphicsd3d11device.cpp
    {L"API D3D11CreateDevice のアドレスを取得します.... ", L"Getting the address of the API D3D11CreateDevice.... "},
    {L"IDXGIAdapter を取得します.... ", L"Getting IDXGIAdapter.... "},
    {L"Direct3D 11 FeatureLevel 11_0 以上を対象とします", L"Aiming at Direct3D 11 FeatureLevel 11_0 and above"},
    {L"指定の Direct3D 11 FeatureLevel 以上を対象とします",
     L"Aiming at the Direct3D 11 FeatureLevel asked for and above"},
    {L"ID3D11Device オブジェクトを取得します.... ", L"Getting the ID3D11Device object.... "},
    {L"ID3D11DeviceContext( DeferredContext ) オブジェクトを取得します.... ",
     L"Getting the ID3D11DeviceContext( DeferredContext ) object.... "},
    {L"IDXGIDevice1 を取得します.... ", L"Getting IDXGIDevice1.... "},
    {L"IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました",
     L"Called IDXGIDevice1->SetMaximunFrameLatency( 1 );"},
    {L"Direct3D11 のオブジェクト数を出力", L"Direct3D11 object counts"},
    {L"Direct3D11 のオブジェクト合計数 : %d", L"Direct3D11 objects in all : %d"},
    {L"d3d11.dll の解放 1", L"Releasing d3d11.dll 1"},
    {L"dxgi.dll の解放 1", L"Releasing dxgi.dll 1"},
    {L"d3d11.dll の読み込み.... ", L"Loading d3d11.dll.... "},
    {L"dxgi.dll の読み込み.... ", L"Loading dxgi.dll.... "},
    {L"使用する機能レベル:%s", L"Feature level in use:%s"},
    {L"同時にレンダリングできるバッファの数:%d", L"Buffers rendered at once:%d"},
    {L"最大テクスチャサイズ　幅:%d 高さ:%d", L"Largest texture size  width:%d height:%d"},
    {L"API CreateDXGIFactory1 のアドレスを取得します.... ", L"Getting the address of the API CreateDXGIFactory1.... "},
    {L"IDXGIFactory1 を作成します.... ", L"Creating IDXGIFactory1.... "},
    {L"API CreateDXGIFactory のアドレスを取得します.... ", L"Getting the address of the API CreateDXGIFactory.... "},
    {L"IDXGIFactory を作成します.... ", L"Creating IDXGIFactory.... "},

    // main/windows/mvgraphicsd3d11formats.cpp
    {L"画面のフォーマットは %s です", L"The screen format is %s"},
    {L"16bit Zバッファフォーマットは %s です", L"The 16bit Z buffer format is %s"},
    {L"24bit Zバッファフォーマットは %s です", L"The 24bit Z buffer format is %s"},
    {L"32bit Zバッファフォーマットは %s です", L"The 32bit Z buffer format is %s"},
    {L"%sカラーフォーマットは %s です", L"The %s colour format is %s"},
    {L"使用できる%sカラーフォーマットがありませんでした", L"No %s colour format can be used"},
    {L"%s 描画可能カラーフォーマットは %s です", L"The %s render target colour format is %s"},
    {L"使用できる %s 描画可能カラーフォーマットが見つかりませんでした",
     L"No %s render target colour format can be found"},
    {L"%sテクスチャフォーマットは %s です", L"The %s texture format is %s"},
    {L"%sテクスチャフォーマットは使えません", L"The %s texture format cannot be used"},
    // The texture kinds of 16 and 32 bits end in a space in Japanese only.
    {L"16bit ", L"16bit"},
    {L"32bit ", L"32bit"},
    {L"４ビットパレット", L"4-bit palette"},
    {L"８ビットパレット", L"8-bit palette"},
    {L"α付き４ビットパレット", L"4-bit palette with alpha"},
    {L"α付き８ビットパレット", L"8-bit palette with alpha"},
    {L"αテスト付き４ビットパレット", L"4-bit palette with alpha test"},
    {L"αテスト付き８ビットパレット", L"8-bit palette with alpha test"},
    {L"α付き 16bit ", L"16bit with alpha"},
    {L"α付き 32bit ", L"32bit with alpha"},
    {L"αテスト付き 16bit ", L"16bit with alpha test"},
    {L"αテスト付き 32bit ", L"32bit with alpha test"},
    {L"ＤＸＴ１", L"DXT1"},
    {L"ＤＸＴ２", L"DXT2"},
    {L"ＤＸＴ３", L"DXT3"},
    {L"ＤＸＴ４", L"DXT4"},
    {L"ＤＸＴ５", L"DXT5"},
    {L"４チャンネル整数 16 ビット型", L"4-channel 16-bit integer"},
    {L"４チャンネル浮動小数点 16 ビット型", L"4-channel 16-bit float"},
    {L"４チャンネル浮動小数点 32 ビット型", L"4-channel 32-bit float"},
    {L"１チャンネル整数 8 ビット型", L"1-channel 8-bit integer"},
    {L"１チャンネル整数 16 ビット型", L"1-channel 16-bit integer"},
    {L"１チャンネル浮動小数点 16 ビット型", L"1-channel 16-bit float"},
    {L"１チャンネル浮動小数点 32 ビット型", L"1-channel 32-bit float"},
    {L"２チャンネル整数 8 ビット型", L"2-channel 8-bit integer"},
    {L"２チャンネル整数 16 ビット型", L"2-channel 16-bit integer"},
    {L"２チャンネル浮動小数点 16 ビット型", L"2-channel 16-bit float"},
    {L"２チャンネル浮動小数点 32 ビット型", L"2-channel 32-bit float"},
    {L"α付き 32bit", L"32bit with alpha"},

    // main/windows/mvgraphicsd3d11screen.cpp
    {L"%s の戻り値：0x%08x　デバイスが失われた理由( GetDeviceRemovedReason )：0x%08x", L"%s returned 0x%08x; the reason the device was lost ( GetDeviceRemovedReason ): 0x%08x"},
    {L"[ウインドウモード %dx%d]", L"[window mode %dx%d]"},
    {L"[フルスクリーンモード %dx%d]", L"[full-screen mode %dx%d]"},
    {L"[ウインドウモード] ", L"[window mode] "},
    {L"IDXGISwapChain を作成します.... ", L"Creating IDXGISwapChain.... "},
    {L"IDXGIFactory->CreateSwapChain の戻り値：0x%08x", L"IDXGIFactory->CreateSwapChain returned: 0x%08x"},
    {L"IDXGIOutput を取得します.... ", L"Getting IDXGIOutput.... "},
    {L"深度バッファを作成します.... ", L"Creating the depth buffer.... "},
    {L"深度バッファ用 Texture2D の作成に失敗しました", L"Failed to create the Texture2D of the depth buffer"},
    {L"深度バッファ用 DepthStencilView の作成に失敗しました",
     L"Failed to create the DepthStencilView of the depth buffer"},
    {L"失敗 エラーコード：0x%08x", L"failed error code: 0x%08x"},
    {L"スワップチェインのバッファの ID3D11Texture2D の取得に失敗しました",
     L"Failed to get the ID3D11Texture2D of the swap chain's buffer"},
    {L"スワップチェインのバッファの ID3D11ShaderResourceView の作成に失敗しました",
     L"Failed to create the ID3D11ShaderResourceView of the swap chain's buffer"},
    {L"スワップチェインのバッファの ID3D11RenderTargetView の作成に失敗しました",
     L"Failed to create the ID3D11RenderTargetView of the swap chain's buffer"},

    // main/windows/mvgraphicsd3d11shaders.cpp
    {L"シェーダーコード関係の初期化.... ", L"Initialising the shader code.... "},
    {L"シェーダーコードの展開に失敗しました", L"Failed to unpack the shader code"},
    {L"標準描画用頂点シェーダー %d 番の作成に失敗しました", L"Failed to create vertex shader %d for standard drawing"},
    {L"テクスチャなし描画用ピクセルシェーダー %d 番の作成に失敗しました",
     L"Failed to create pixel shader %d for drawing without a texture"},
    {L"テクスチャあり描画用ピクセルシェーダー %d 番の作成に失敗しました",
     L"Failed to create pixel shader %d for drawing with a texture"},
    {L"マスク処理用ピクセルシェーダー %d 番の作成に失敗しました", L"Failed to create pixel shader %d for masks"},
    {L"単純転送用頂点シェーダー %d 番の作成に失敗しました", L"Failed to create vertex shader %d for simple blits"},
    {L"テクスチャ座標8個の単純転送用頂点シェーダー %d 番の作成に失敗しました",
     L"Failed to create vertex shader %d for simple blits with 8 texture coordinates"},
    {L"単純転送用ピクセルシェーダー %d 番の作成に失敗しました", L"Failed to create pixel shader %d for simple blits"},

    // main/windows/mvgraphicsd3d11texture.cpp
    {L"マルチサンプルテクスチャの作成に失敗しました", L"Failed to create the multisampled texture"},
    {L"テクスチャの作成に失敗しました", L"Failed to create the texture"},
    {L"テクスチャ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
     L"Failed to create the shader resource view of the texture  Format:%d  SizeX:%d  SizeY:%d "},
    {L"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした",
     L"No texture format can be made for the format asked for"},
    {L"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません",
     L"An image in a standard format cannot be transferred to a DXT texture"},
    {L"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました",
     L"Failed to allocate memory to hold the image to transfer to the texture for a while"},
    {L"テクスチャ用レンダーターゲットビューのアドレスを保存するためのメモリの確保に失敗しました",
     L"Failed to allocate memory to keep the addresses of the texture's render target views"},
    {L"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
     L"Failed to create the render target view of the texture  Format:%d  SizeX:%d  SizeY:%d "},
    {L"書き込み専用マルチサンプル深度テクスチャの作成に失敗しました",
     L"Failed to create the write-only multisampled depth texture"},
    {L"深度バッファ用深度ステンシルビューのアドレスを保存するためのメモリの確保に失敗しました",
     L"Failed to allocate memory to keep the addresses of the depth stencil views of the depth buffer"},
    {L"深度バッファ用深度ステンシルビューの作成に失敗しました",
     L"Failed to create the depth stencil view of the depth buffer"},

    // main/windows/mvgraphicssoftware.cpp
    {L"DirectDraw オブジェクトの取得を行います....  ", L"Getting the DirectDraw object....  "},
    {L"オブジェクトの取得に失敗しました", L"Failed to get the object"},
    {L"初期化に成功しました\n", L"initialised\n"},
    {L"仮画面用の MEMIMG の作成に失敗しました", L"Failed to create the MEMIMG of the stand-in screen"},
    {L"補助用の MEMIMG の作成に失敗しました", L"Failed to create the auxiliary MEMIMG"},

    // main/windows/mvimewin.cpp
    {L"漢字変換候補の取得に失敗しました  BufSize:%d", L"Failed to get the conversion candidates  BufSize:%d"},
    {L"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
     L"Failed to allocate memory for the conversion candidates ( size asked for %d bytes )"},

    // main/windows/mvinputwin.cpp
    {L"DirectInput関係初期化処理", L"Initialising DirectInput"},
    {L"DirectInput 関連の初期化は正常に終了しました", L"DirectInput initialised successfully"},
    {L"DirectInput を使用しません。", L"DirectInput is not used."},
    {L"パッドの数は %d 個です", L"Pads: %d"},
    {L"入力関連の初期化をしました", L"Input initialised"},
    {L"入力関連の終了処理... 完了", L"Ending input... done"},
    {L"DirectInput 関連の終了処理... 完了", L"Ending DirectInput... done"},
    {L"XInput DLL の読み込み中... ", L"Loading the XInput DLL... "},
    {L"失敗、XInputは使用しません", L"failed, XInput is not used"},
    {L"マウスデバイスの初期化... ", L"Initialising the mouse device... "},
    {L"マウスデバイスの取得に失敗しました", L"Failed to get the mouse device"},
    {L"キーボードデバイスの初期化... ", L"Initialising the keyboard device... "},
    {L"キーボードデバイスの取得に失敗しました", L"Failed to get the keyboard device"},
    {L"キーボードのプロパティ設定に失敗しました", L"Failed to set the keyboard's properties"},
    {L"キーボードイベントのセットアップが失敗しました", L"Failed to set up the keyboard event"},

    // main/windows/mvlogwin.cpp
    {L"ネットワークログ。%s[%d]", L"Network log. %s[%d]"},

    // main/windows/mvpadwin.cpp
    {L"入力装置を見つけました", L"Found an input device"},
    {L"ジョイパッドデバイスではありませんでした、又は設定に失敗しました",
     L"It is not a joypad device, or setting it up failed"},
    {L"ジョイパッドデバイスの協調レベルの設定に失敗しました",
     L"Failed to set the cooperative level of the joypad device"},
    {L"ジョイパッドデバイスのＸ軸関係の設定に失敗しました", L"Failed to set up the X axis of the joypad device"},
    {L"ジョイパッドデバイスのＹ軸関係の設定に失敗しました", L"Failed to set up the Y axis of the joypad device"},
    {L"ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました",
     L"Failed to set the dead zone of the X axis of the joypad device"},
    {L"ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました",
     L"Failed to set the dead zone of the Y axis of the joypad device"},
    {L"ジョイパッドの初期化... ", L"Initialising joypads... "},
    {L"ジョイパッドナンバー %d は Xbox360 Controller です", L"Joypad number %d is an Xbox360 Controller"},
    {L"ジョイパッドの初期化は正常に終了しました", L"Joypads initialised successfully"},
    {L"入力装置の取得に失敗しました", L"Failed to get the input device"},

    // main/windows/mvpumpwin.cpp
    {L"復元関数が登録されていないため終了します", L"Ending: no restore function is registered"},

    // main/windows/mvscreenwin.cpp
    {L"Direct3D 11 を再初期化できないためソフトウェア描画に切り替えます", L"Direct3D 11 cannot be set up again: switching to software drawing"},
    {L"ソフトウェア描画も開始できませんでした", L"Software drawing could not be started either"},
    {L"Direct3D 11 の再初期化に失敗しました( %d 回目 )", L"Failed to set up Direct3D 11 again ( attempt %d )"},
    {L"描画可能グラフィックの一部分だけを描画先にすることはできません", L"A part of a render-target graph cannot be the draw target"},
    {L"DirectDrawオブジェクトの初期化に失敗しました", L"Failed to initialise the DirectDraw object"},
    {L"デバイスロストが発生しました", L"The device was lost"},
    {L"画面モードの変更処理を開始します %u x %u  %u bit ", L"Starting the screen mode change %u x %u  %u bit "},
    {L"失敗しました", L"failed"},
    {L"画面モード変更処理を開始します", L"Starting the screen mode change"},
    {L"Morvaが対応していない画面カラーモードが指定されました",
     L"A screen colour mode that Morva does not support was asked for"},
    {L"画面解像度を変更します... ", L"Changing the screen resolution... "},
    {L"予期せぬ画面モード変更不能現象が起きました2", L"The screen mode unexpectedly could not be changed 2"},
    {L"画面モード変更処理は正常に終了しました", L"Screen mode changed successfully"},
    {L"画面モードの変更に失敗しました", L"Failed to change the screen mode"},
    {L"成功しました\n", L"succeeded\n"},

    // main/windows/mvsoundacmwin.cpp
    {L"音声圧縮マネージャーが使えないため圧縮された WAV を変換できません", L"compressed WAV cannot be converted: the audio compression manager is not available"},
    {L"fmt チャンクの追加情報の大きさが正しくありません", L"the size of the fmt chunk's extra information is not valid"},
    {L"圧縮された音の変換後の大きさが正しくありません", L"the converted size of the compressed sound is not valid"},
    {L"圧縮された音を変換できませんでした", L"the compressed sound could not be converted"},

    // main/windows/mvsoundwin.cpp
    {L"DSOUND.DLL のロードに失敗しました", L"Failed to load DSOUND.DLL"},
    {L"DirectSound デバイスの列挙用関数のポインタ取得に失敗しました",
     L"Failed to get the function that lists the DirectSound devices"},
    {L"最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
     L"Highest sampling rate:%.2fKHz lowest sampling rate:%.2fKHz "},
    {L"総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB ",
     L"Sound memory in all:%.2fKB free sound memory:%.2fKB "},
    {L"利用可能サンプリング精度", L"Sample precisions available"},
    {L"利用可能チャンネル", L"Channels available"},
    {L"DirectSound の初期化を行います", L"Initialising DirectSound"},
    {L"DirectSound インターフェースの取得を行います....  ", L"Getting the DirectSound interface....  "},
    {L"DirectSoundインターフェースの取得に失敗しました", L"Failed to get the DirectSound interface"},
    {L"引き続きインターフェースの初期化処理...  ", L"Initialising the interface...  "},
    {L"初期化に失敗しました", L"failed to initialise it"},
    {L"エラーコード %x", L"error code %x"},
    {L"DirectSoundの協調レベルの設定に失敗しました", L"Failed to set the cooperative level of DirectSound"},
    {L"DirectSoundのプライマリサウンドバッファの作成に失敗しました",
     L"Failed to create the primary sound buffer of DirectSound"},
    {L"DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました",
     L"Failed to set the format of the primary sound buffer of DirectSound"},
    {L"DirectSound の終了処理は正常に終了しました", L"DirectSound ended successfully"},
    {L"無音バッファの作成に失敗しました", L"Failed to create the silent buffer"},
    {L"無音バッファのロックに失敗しました", L"Failed to lock the silent buffer"},
    {L"DirectSound デバイスを列挙します", L"Listing the DirectSound devices"},

    // main/windows/mvsysinfowin.cpp
    {L"現時点のＣＰＵ動作速度：大体%.2fGHz", L"CPU clock now: about %.2fGHz"},
    {L"ＣＰＵＩＤ命令は使えません", L"The CPUID instruction cannot be used"},
    {L"ＭＭＸは使えません", L"MMX cannot be used"},
    {L"ＭＭＸ命令を使用します", L"Using MMX instructions"},
    {L"ＳＳＥ命令が使用可能です", L"SSE instructions can be used"},
    {L"ＳＳＥ２命令が使用可能です", L"SSE2 instructions can be used"},
    {L"ＣＰＵベンダ：", L"CPU vendor: "},
    {L"ＣＰＵ名：%s", L"CPU name: %s"},
    {L"システムの情報を出力します", L"System information"},
    {L"論理プロセッサの数 : %d", L"Logical processors : %d"},
    {L"ＯＳ  ", L"OS  "},

    // main/windows/mvsystemstartwin.cpp
    {L"高DPIへの対応を宣言します... ", L"Declaring high-DPI awareness... "},
    {L"モニター毎 (v2)", L"per monitor (v2)"},
    {L"モニター毎", L"per monitor"},
    {L"システム", L"system"},
    {L"宣言済みです", L"already declared"},
    {L"対応していません", L"not supported"},
    {L"メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", L"Memory in all:%.2fMB  free memory:%.2fMB "},
    {L"タイマーの精度を検査します", L"Checking the precision of the timers"},
    {L"精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d ",
     L"Precision result, updates: multimedia timer: %d  performance counter: %d "},
    {L"Multi Media Timer を使用します Timer 精度 : %d.00 ms ",
     L"Using the Multi Media Timer Timer precision : %d.00 ms "},
    {L"パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ",
     L"Using the performance counter timer precision : %lf KHz "},

    // main/windows/mvsystemwin.cpp
    {L"ＣＯＭを終了... 完了\n", L"Ending COM... done\n"},
    {L"Morvaの初期化処理失敗", L"Morva start-up failed"},
    {L"Morvaの初期化処理開始", L"Morva start-up begins"},
    {L"Morvaは２４ビットカラーモードに対応していません\n", L"Morva does not support 24-bit colour modes\n"},
    {L"ＣＯＭの初期化... ", L"Initialising COM... "},
    {L"失敗\n", L"failed\n"},
    {L"Morvaの初期化処理終了", L"Morva start-up ends"},
    {L"ChangeWindowMode実行 \n", L"ChangeWindowMode called \n"},
    {L"ウインドウモードフラグが立てられました\n", L"The window mode flag was set\n"},
    {L"ウインドウモードフラグが倒されました\n", L"The window mode flag was cleared\n"},
    {L"設定されている画面設定 %dx%d %dbit color", L"Screen set to %dx%d %dbit color"},
    {L"対応している画面モードなし", L"No supported screen mode"},

    // main/windows/mvtextserviceswin.cpp
    {L"テキストサービスのスレッドマネージャーの作成に失敗しました",
     L"Failed to create the thread manager of the text services"},
    {L"テキストサービスの開始に失敗しました", L"Failed to start the text services"},
    {L"テキストサービスの UI エレメントシンクのメモリ確保に失敗しました",
     L"Failed to allocate memory for the UI element sink of the text services"},
    {L"テキストサービスのソースの取得に失敗しました", L"Failed to get the source of the text services"},
    {L"テキストサービスの UI エレメントシンクの登録に失敗しました",
     L"Failed to register the UI element sink of the text services"},
    {L"文字コードバッファの初期化を行います... ", L"Initialising the character code buffer... "},
    {L"完了しました", L"done"},
    {L"%s  エラーコード 0x%x", L"%s  error code 0x%x"},

    // main/windows/mvwindow.cpp
    {L"ソフトの二重起動検査... ", L"Checking for a second instance... "},
    {L"二重起動されています、ソフトを終了します", L"Another instance is running: ending the program"},
    {L"二重起動されていますが続行します", L"Another instance is running: going on"},
    {L"二重起動はされていませんでした", L"no other instance is running"},
    {L"ウインドウクラスを登録します... ", L"Registering the window class... "},
    {L"登録に成功しました", L"registered"},
    {L"ウインドウモード起動用のウインドウを作成します", L"Creating the window for window mode"},
    {L"フルスクリーンモード用のウインドウを作成します", L"Creating the window for full-screen mode"},
    {L"ウインドウを表示します", L"Showing the window"},
    {L"ウインドウの作成に失敗しました", L"Failed to create the window"},
    {L"ウインドウの作成に成功しました", L"Window created"},
    {L"カーソルを不可視にしました", L"Cursor hidden"},
    {L"ＩＭＥを無効にしました", L"IME disabled"},
    {L"非同期読み込み処理を行うスレッドの立ち上げに失敗しました", L"Failed to start the asynchronous loader threads"},
    {L"ウインドウスタイルをウインドウモード用に変更します... ", L"Changing the window style for window mode... "},
    {L"ウインドウスタイルをフルスクリーンモード用に変更します... ",
     L"Changing the window style for full-screen mode... "},
    {L"完了\n", L"done\n"},

    // main/windows/mvwindowprocwin.cpp
    {L"ウインドウが破棄されようとしています", L"The window is being destroyed"},
    {L"ソフトを終了する準備が整いました", L"Ready to end the program"},
    {L"ウインドウを閉じようとしています", L"The window is closing"},
    {L"復元関数が登録されていないためか画面が24ビットカラー、又は8ビットカラーに変更されたため終了します",
     L"Ending: no restore function is registered, or the screen changed to 24-bit or 8-bit colour"},
};
// The row count follows from the array itself, so adding or removing a row needs no second edit:
// three rows of 16 bytes would give 48 / 16 = 3, and the comma after the last row adds nothing.
// The division has to stand here, after the initialiser, because the array takes its length from
// its rows, and a declaration without a length gives sizeof nothing to measure. LogTranslate does
// not use this count, since its range loop takes the bounds from the array type.
const int LogEnglishTableCount = sizeof(LogEnglishTable) / sizeof(LogEnglishTable[0]);

// Switches the lookup for the whole process by writing one field of the shared LogState. It opens
// no file and touches no text, so it can be called before the log file is made. The change counts
// from the next LogTranslate call: lines already written keep their language, and a pointer handed
// out earlier stays as it was. Calling it again with the same flag changes nothing.
int SetLogEnglish(int flag) {
    // The comparison turns any non-zero flag into 1, so the field holds just 0 or 1 after this
    // call: 5 and -1 both store 1, and 0 stores 0. Code that reads the setting may then compare it
    // with 1 as well as test it for non-zero.
    LogState.LogEnglish = flag != 0;
    // The result is 0 whatever the flag was, because there is nothing here that can fail. It is a
    // status and not the former setting, so a caller that wants to put the old language back has
    // to read LogState.LogEnglish before the call.
    return 0;
}

// Gives the English form of a whole text, a format or a piece, or the argument itself when there
// is none. The caller must not free or change the result: it is either a literal that lasts for
// the whole process or the caller's own pointer, which lives just as long as the caller's buffer.
// The lookup allocates nothing, takes no lock and logs nothing, so it also works while a failed
// allocation or a damaged heap is being reported. No English form in the table is also a key, so
// passing a result through a second time leaves it unchanged.
const wchar_t *LogTranslate(const wchar_t *text) {
    // Both cases hand back the pointer as it came, so a null argument gives a null result and
    // callers that may pass null must expect it back. The test has to come before the loop, which
    // reads text[0] at once. With the setting off, the call costs this one check and never reaches
    // the table, so Japanese logs do not pay for the search.
    if (!LogState.LogEnglish || text == nullptr) return text;
    // The rows are tried in order and the first equal one wins, so if a Japanese text stood in two
    // rows, the later row would never be used. Comparing the first character avoids a wcscmp call
    // for rows that start differently; rows with a common opening, such as the HeapErrorCheck
    // ones, still need the full comparison. Equality covers the whole text, with spaces and line
    // feeds. For L"失敗\n" the row L"失敗" passes the first test but differs at the third character,
    // so the search goes on to the row L"失敗\n" and returns L"failed\n".
    for (const LogEnglishEntry &entry : LogEnglishTable)
        if (entry.Japanese[0] == text[0] && wcscmp(entry.Japanese, text) == 0) return entry.English;
    // A text without a row goes on unchanged, so its line is still logged in its own language and
    // is not lost. This is the normal way out for texts that are English already, for names and
    // numbers put into a line, and for a format whose values were filled in before the lookup. An
    // empty text also ends here, as no row has an empty key. No error is raised; a caller can tell
    // that nothing was translated because it gets back the very pointer it passed. This path costs
    // the most, since it has gone through the entire table.
    return text;
}

} // namespace Morva
