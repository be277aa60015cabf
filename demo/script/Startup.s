// 灯台守の手紙 ― Vekandora のデモゲーム
// このファイルは UTF-8 で書かれ、パックのときに Shift-JIS に変換される。
// 効果音 dsnd[0]、音楽 snd[0]、声 snd[1]。

@@TOP
\scp,sys\lk,0\run,256\n,"灯台守の手紙","","",""
\gvar,img,bg
\gvar,img,chara[2]
\gvar,img,sparkle
\gvar,msg,mw
\gvar,btn,choice[3]
\gvar,int,route
\jmp,@@title

// 終了確認の「タイトルへ」：リセットで変数もオブジェクトも消えるので最初から
@@reset
\jmp,@@TOP

@@title
// タイトルではシステムメニューを開かない（ロックのビット 10 = 1024）
\scp,sys\lk,1024
\sub,@@hideall
\scp,bg\l,"bg\title.png"\p,0,0,0,0\a,255,0\e
\scp,snd[0]\l,"bgm\theme.ogg"\v,255,0\p,1
\scp,choice[0]\l,"sys\button.b"\p,300,330,20,0\ss,200,48\ui,1\us,"start"\ts,0,8,200,40\t,[s,24,24][p,0,4][pc,はじめから]\a,255,0\e
\scp,choice[1]\l,"sys\button.b"\p,300,390,20,0\ss,200,48\ui,2\us,"load"\ts,0,8,200,40\t,[s,24,24][p,0,4][pc,つづきから]\a,255,0\e
\scp,choice[2]\l,"sys\button.b"\p,300,450,20,0\ss,200,48\ui,3\us,"quit"\ts,0,8,200,40\t,[s,24,24][p,0,4][pc,おわる]\a,255,0\e
// 黒からのフェードイン（色 $FF000000 は符号付きで -16777216）
\scp,eff\fdi,2,1000,-16777216,0
\wait,1000
\btn
\sub,@@hidechoices
\if,ResultBtnInt==2\jmp,@@continue\fi
\if,ResultBtnInt==3\scp,snd[0]\v,0,500\wait,500\scp,sys\e\fi
\jmp,@@prologue

@@continue
\scp,dat\g,"demo.svd"
\if,ResultInt==1\scp,dat\l,"demo.svd"\fi
\jmp,@@prologue

// 画面上のものをすべて隠す
@@hideall
\scp,bg\a,0,0
\scp,chara[0],chara[1],sparkle\a,0,0
\sub,@@hidechoices
\scp,mw\cc\a,0,0
\ret

@@hidechoices
\scp,choice[0],choice[1],choice[2]\a,0,0\d\cc
\ret

// 本編のラベルはここに取り込まれる
@@@scene.s
