// 本編：三つの場面、選択肢、セーブとロード、結末

@@prologue
// 本編では右クリックとメニューキーでシステムメニューが開く
\scp,sys\lk,0
\scp,eff\c
\sub,@@hideall
\scp,bg\l,"bg\shore.png"\a,255,0\e
\scp,mw\l,"sys\window.b"\p,0,430,100,0\ts,40,20,760,164\sc,1\a,255,0\e
\scp,eff\fdi,0,800
\wait,800
\scp,dsnd[0]\l,"se\chime.ogg"\p
\scp,mw\t,{[pi,0,14][rs,14,14][rp,0,-14][rb,灯台,とうだい]の明かりが、夜の海をゆっくりと照らしていた。}\msg\clk\lg\cc
\scp,eff\c
\scp,chara[0]\l,"chara\mio.png"\p,120,120,10,0\a,255,0\e
\scp,eff\fdi,1,700,"rule\wipe.bmp"
\wait,700
\scp,mw\ac,"ミオ"\wf,"voice\mio01.ogg"\t,{ミオ「おじいさん、手紙が届いてるよ。差出人の名前はないけど……」}\msg\clk\lg\cc
\scp,chara[1]\l,"chara\sora.png"\p,480,120,10,0\a,0,0\e\a,255,400
\wait,400
\scp,mw\ac,"ソラ"\wf,"voice\sora01.ogg"\t,{ソラ「[c,$FFFFD080]古い[rb,封蝋,ふうろう][c]だね。ずっと昔の手紙みたいだ」}\msg\clk\lg\cc
\scp,sparkle\l,"anim\sparkle.b"\p,360,200,30,0\a,255,0\e\m,0
\scp,mw\ac,""\t,{封を開けるかどうか、二人は顔を見合わせた。}\msg\clk\lg\cc
\scp,dat\s,"demo.svd"
\scp,choice[0]\l,"sys\choice.b"\p,220,200,60,0\ss,360,48\ui,1\ts,0,8,360,40\t,[s,28,28][p,0,2][pc,手紙を開ける]\a,255,0\e
\scp,choice[1]\l,"sys\choice.b"\p,220,260,60,0\ss,360,48\ui,2\ts,0,8,360,40\t,[s,28,28][p,0,2][pc,灯台に返しに行く]\a,255,0\e
\btn
\cal,route=ResultBtnInt
\sub,@@hidechoices
\if,route==1\jmp,@@letter\fi
\jmp,@@tower

@@letter
// 今の絵を止めて保ち（fdo）、その下で場面を替えてからアニメーションで開く
\scp,eff\c\fdo,0,200
\wait,200
\scp,chara[0],chara[1],sparkle\a,0,0
\scp,bg\l,"bg\room.png"\e
\scp,eff\fdi,3,900,"anim\iris.b"
\wait,900
\scp,mw\t,{手紙には、[rb,五十年前,ごじゅうねんまえ]の日付と、たった一行の言葉。}\msg\clk\lg\cc
\scp,mw\t,{「明かりを絶やさないでくれて、ありがとう」}\msg\clk\lg\cc
\jmp,@@ending

@@tower
// 浜辺を止めて保ち、その下を白一色にしてからルール画像で拭い去り、白から塔の上へ
\scp,eff\c
\scp,chara[0],chara[1],sparkle,bg\a,0,0
\scp,eff\bg,-1
\scp,eff\fdi,1,500,"rule\wipe.bmp"
\wait,500
\scp,bg\l,"bg\tower.png"\a,255,0\e
\scp,eff\fdi,2,700,-1,0
\wait,700
\scp,eff\bg,-16777216
\scp,mw\t,{灯台の最上階には、同じ封蝋の手紙が何通も眠っていた。}\msg\clk\lg\cc
\scp,mw\t,{誰かがずっと、この明かりに[rb,宛,あ]てて書いていたのだ。}\msg\clk\lg\cc
\jmp,@@ending

@@ending
\scp,mw\t,{[p,0,44][pc,― おしまい ―]}\msg\clk\lg\cc
\scp,mw\a,0,300
\scp,show\l,"ending.avi"\ss,0,0,800,600\p
\scp,snd[0]\v,0,1000
\scp,eff\fdo,2,1000,-16777216,0
\wait,1000
\scp,snd[0]\s
\jmp,@@title
