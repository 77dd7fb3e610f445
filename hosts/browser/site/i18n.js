"use strict";
// The page's words in the languages we have, chosen by the browser's language. The program's own
// screens stay as the program writes them.
(() => {
  const texts = {
    // English is the page's own text (in index.html); here are the words scripts write, and the
    // names a language might lack.
    en: {
      howToStart: "How to start",
      lobbyTitle: "The room", lobbyRoom: "Room {room}", lobbyLink: "The room's link",
      lobbyCopy: "Copy the link", lobbyCopied: "Copied", lobbyYourCycle: "You steer cycle {seat}.",
      lobbyWatching: "You watch (no cycle is yours).", lobbyYouOwn: "You own the room.",
      lobbyFree: "free", lobbyAway: "{name} (away)", lobbySpectators: "{count} watching",
      lobbyOwner: "{name} owns the room", lobbySay: "Say something to the room", lobbySend: "Send",
      lobbyFreeSeat: "Free", lobbyHandOver: "Make owner",
      lobbyBotLevel: "Level of a computer player on cycle {seat}", lobbySeatBot: "Seat",
      lobbySeatBotOn: "Seat a computer player on cycle {seat}", lobbyRemoveBot: "Remove",
      lobbyRemoveBotOf: "Remove the computer player of cycle {seat}", lobbyNote: "The room",
      lobbyAhead: "Round trip {trip} ms \u00b7 {rate} rollbacks/s",
      screen: "The game's screen",
      keysTitle: "Keys",
      player: "Player", trail: "Trail", up: "Up", down: "Down", left: "Left", right: "Right",
      fast: "Fast", slow: "Slow",
      colours: { 9: "light blue", 12: "light red", 14: "yellow", 15: "white" },
      seatsTitle: "Seats",
      cycle: "Cycle", person: "Person", pad: "Pad", computer: "Computer",
      easy: "easy", normal: "normal", hard: "hard", random: "random",
      seed: "Computer players' seed",
      startSeats: "Start with these seats",
      onlineTitle: "Play online", roomServer: "Room server", roomName: "Room",
      hostRoom: "Host a room", joinRoom: "Join a room",
      roomLink: "Send this link: ", roomNeeded: "Name the room to join.",
      fullScreen: "Full screen", mute: "Mute", unmute: "Sound on", volume: "Volume",
      watch: "Open a recording", openRecording: "Open a recording to watch it (or drop one on the page)",
      dropHere: "Drop a recording to watch it",
      replaying: "Replay", pause: "Pause", play: "Play", step: "Step", speed: "Speed",
      backToGame: "Back to the game", replayEnded: "Replay: the recording has ended",
      replayCut: "Replay: the recording was cut short here; the replay ends where it does",
      download: "Download",
      watchIt: "Watch it", dismiss: "Dismiss",
      playAgain: "Play again", downloadRecording: "Download the recording",
      hidden: "This tab is hidden: the game runs slowly until you come back.",
      wasHidden: "The game ran slowly while the tab was hidden.",
      badRecording: "That file cannot be watched: ", tooLarge: "larger than 256 MB",
      gone: "the browser no longer has it",
      cycleControls: "Cycle {n}", numberPad: "Number pad",
      enter: "Enter", backspace: "Backspace",
      loading: "Loading the game…", quickLoading: "Loading the game…",
      startTitle: "Start", playNow: "Play", playComputer: "Play against the computer",
      playOnline: "Play online",
      quickPrompt: "Type the delay and press Enter: milliseconds a tick, 10 to 20 is good.",
      quickGuest: "In this room {name} answers the prompts, and your keys wait for the match: " +
        "then they steer your cycle.",
      quickGuestNoOwner: "Nobody owns this room yet: the prompts wait for its owner.",
      quickWatchingRoom: "You watch this room; {name} answers its prompts.",
      quickPromptTouch: "Choose the delay (milliseconds a tick), or type it and press ⏎.",
      quickMenu: "Type the number of players (2, 3 or 4) and press Enter; 5 leaves the game.",
      quickMatch: "Steer with your keys (the table below); the last cycle running wins.",
      quickOutcome: "Press any key for the menu.",
      quickEnd: "The game has ended.",
      quickFarewell: "Press any key to end the game.",
      quickFocus: "The keys go to the page now: click the screen, or Back to the game, to play on.",
      delayChoices: "Delay",
      endedWell: "Thanks for playing: the game has ended.",
      endedDelay: "The delay must be a number: the game stopped. Play again and type one, 10 to 20.",
      endedBreak: "The game was stopped with Ctrl-Break.",
      endedReplay: "The replay has ended.",
      endedBadly: "The game stopped. Its message is above.",
      details: "Details",
      exitCode: "Exit code {code}.",
      slowDevice: "This device may be too slow for several hard computer players: the game " +
        "would run slower than its delay.",
      padKeys: "Pads: at the prompts the d-pad types 1 (up), 2 (right), 3 (down), 4 (left); " +
        "Start is Enter.",
    },
    pt: {
      lobbyTitle: "A sala", lobbyRoom: "Sala {room}", lobbyLink: "O link da sala",
      lobbyCopy: "Copiar o link", lobbyCopied: "Copiado", lobbyYourCycle: "Você pilota a moto {seat}.",
      lobbyWatching: "Você assiste (nenhuma moto é sua).", lobbyYouOwn: "A sala é sua.",
      lobbyFree: "livre", lobbyAway: "{name} (ausente)", lobbySpectators: "{count} assistindo",
      lobbyOwner: "A sala é de {name}", lobbySay: "Diga algo à sala", lobbySend: "Enviar",
      lobbyFreeSeat: "Liberar", lobbyHandOver: "Passar a sala",
      lobbyBotLevel: "Nível de um computador na moto {seat}", lobbySeatBot: "Colocar",
      lobbySeatBotOn: "Colocar um computador na moto {seat}", lobbyRemoveBot: "Tirar",
      lobbyRemoveBotOf: "Tirar o computador da moto {seat}", lobbyNote: "A sala",
      lobbyAhead: "Ida e volta {trip} ms \u00b7 {rate} rollbacks/s",
      tagline: "Dois a quatro jogadores partilham um teclado, cada um a guiar uma moto que deixa " +
        "um rasto de um píxel: quem entra num rasto ou bate na parede cai; ganha a última moto " +
        "em pé.",
      barTagline: "Dois a quatro jogadores num teclado: guie a sua moto, deixe um rasto, " +
        "resista mais que os outros.",
      quick: "Primeiro escreva o atraso (milissegundos por passo: 10 a 20 é bom) e Enter, " +
        "depois o número de jogadores. As teclas e os lugares estão mais abaixo.",
      howToStart: "Como começar",
      screen: "O ecrã do jogo",
      delayText: "A primeira pergunta é o atraso: quantos milissegundos dura cada passo do " +
        "jogo. Quanto maior o número, mais lento o jogo; 10 a 20 é um bom começo (0 corre " +
        "tão depressa quanto a máquina desenha). Escreva-o e carregue em Enter; depois responda ao " +
        "menu: 2, 3 ou 4 jogadores, ou 5 para sair.",
      keysTitle: "Teclas",
      player: "Jogador", trail: "Rasto", up: "Cima", down: "Baixo", left: "Esquerda",
      right: "Direita", fast: "Rápido", slow: "Lento",
      keysNote: "Uma moto não pode voltar para trás sobre o próprio rasto. Deixe o Caps Lock " +
        "desligado: ligado, as maiúsculas guiam o jogador 3. Qualquer tecla sai do ecrã do " +
        "resultado. Alt+Enter: ecrã inteiro. Alt+↑: do jogo para os botões da página.",
      colours: { 9: "azul-claro", 12: "vermelho-claro", 14: "amarelo", 15: "branco" },
      seatsTitle: "Lugares",
      cycle: "Moto", person: "Pessoa", pad: "Comando", computer: "Computador",
      easy: "fácil", normal: "normal", hard: "difícil", random: "ao acaso",
      seed: "Semente dos jogadores do computador",
      startSeats: "Começar com estes lugares",
      seatsHint: "O endereço passa a ter os lugares: envie-o para os partilhar.",
      onlineTitle: "Jogar em rede", roomServer: "Servidor de salas", roomName: "Sala",
      hostRoom: "Criar uma sala", joinRoom: "Entrar numa sala",
      roomHint: "Ao criar, fica na moto da primeira pessoa, com os jogadores do computador " +
        "escolhidos acima; a ligação a enviar aparece aqui.",
      roomLink: "Envie esta ligação: ", roomNeeded: "Diga o nome da sala onde entrar.",
      fullScreen: "Ecrã inteiro", mute: "Sem som", unmute: "Com som", volume: "Volume",
      watch: "Abrir uma gravação",
      openRecording: "Abrir uma gravação para a ver (ou largue uma na página)",
      dropHere: "Largue uma gravação para a ver",
      replaying: "Repetição", pause: "Pausa", play: "Continuar", step: "Passo",
      speed: "Velocidade", backToGame: "Voltar ao jogo",
      replayEnded: "Repetição: a gravação terminou",
      replayCut: "Repetição: a gravação foi interrompida aqui; a repetição acaba onde ela " +
        "acaba",
      lastSession: "A gravação da sua última sessão foi guardada.", download: "Descarregar",
      watchIt: "Ver", dismiss: "Fechar",
      playAgain: "Jogar outra vez", downloadRecording: "Descarregar a gravação",
      hidden: "Este separador está oculto: o jogo corre devagar até voltar.",
      wasHidden: "O jogo correu devagar enquanto o separador esteve oculto.",
      badRecording: "Esse ficheiro não se pode ver: ", tooLarge: "maior que 256 MB",
      gone: "o navegador já não a tem",
      cycleControls: "Moto {n}", numberPad: "Teclado numérico",
      enter: "Enter", backspace: "Apagar",
      loading: "A carregar o jogo…", quickLoading: "A carregar o jogo…",
      startTitle: "Começar", playNow: "Jogar", playComputer: "Jogar contra o computador",
      playOnline: "Jogar em rede",
      startLead: "Guie a sua moto, deixe um rasto, resista mais que os outros. Dois a quatro " +
        "jogadores num teclado.",
      quickPrompt: "Escreva o atraso e carregue em Enter: milissegundos por passo, 10 a 20 é bom.",
      quickGuest: "Nesta sala quem responde às perguntas é {name}; as suas teclas esperam pela " +
        "partida: então guiam a sua moto.",
      quickGuestNoOwner: "Esta sala ainda não tem dono: as perguntas esperam por ele.",
      quickWatchingRoom: "Você assiste a esta sala; quem responde às perguntas é {name}.",
      quickPromptTouch: "Escolha o atraso (milissegundos por passo), ou escreva-o e toque em ⏎.",
      quickMenu: "Escreva o número de jogadores (2, 3 ou 4) e carregue em Enter; 5 sai do jogo.",
      quickMatch: "Guie com as suas teclas (a tabela abaixo); ganha a última moto em pé.",
      quickOutcome: "Carregue numa tecla qualquer para o menu.",
      quickEnd: "O jogo terminou.",
      quickFarewell: "Carregue numa tecla qualquer para terminar o jogo.",
      quickFocus: "As teclas vão agora para a página: clique no ecrã, ou em Voltar ao jogo, para continuar.",
      leaveHint: "<kbd>Alt</kbd>+<kbd>↑</kbd> sai do jogo para os botões da página.",
      toGame: "Voltar ao jogo",
      delayChoices: "Atraso",
      endedWell: "Obrigado por jogar: o jogo terminou.",
      endedDelay: "O atraso tem de ser um número: o jogo parou. Jogue outra vez e escreva um, de 10 a 20.",
      endedBreak: "O jogo foi parado com Ctrl-Break.",
      endedReplay: "A repetição terminou.",
      endedBadly: "O jogo parou. A mensagem dele está acima.",
      details: "Detalhes",
      exitCode: "Código de saída {code}.",
      slowDevice: "Este dispositivo pode ser lento demais para vários jogadores difíceis do " +
        "computador: o jogo correria mais devagar que o seu atraso.",
      padKeys: "Comandos: nas perguntas a cruz escreve 1 (cima), 2 (direita), 3 (baixo), " +
        "4 (esquerda); Start é Enter.",
    },
    // Brazilian Portuguese: the words that differ from the European ones above.
    "pt-BR": {
      tagline: "Dois a quatro jogadores compartilham um teclado, cada um guiando uma moto que " +
        "deixa um rastro de um pixel: quem entra num rastro ou bate na parede cai; vence a " +
        "última moto de pé.",
      barTagline: "Dois a quatro jogadores num teclado: guie sua moto, deixe um rastro, " +
        "resista mais que os outros.",
      screen: "A tela do jogo",
      delayText: "A primeira pergunta é o atraso: quantos milissegundos dura cada passo do " +
        "jogo. Quanto maior o número, mais lento o jogo; 10 a 20 é um bom começo (0 roda tão " +
        "rápido quanto a máquina desenha). Digite-o e pressione Enter; depois responda ao menu: " +
        "2, 3 ou 4 jogadores, ou 5 para sair.",
      trail: "Rastro",
      keysNote: "Uma moto não pode voltar sobre o próprio rastro. Deixe o Caps Lock " +
        "desligado: ligado, as maiúsculas guiam o jogador 3. Qualquer tecla sai da tela do " +
        "resultado. Alt+Enter: tela cheia. Alt+↑: do jogo para os botões da página.",
      pad: "Controle",
      seatsHint: "O endereço passa a ter os lugares: envie-o para compartilhá-los.",
      roomHint: "Ao criar, você fica na moto da primeira pessoa, com os jogadores do computador " +
        "escolhidos acima; o link para enviar aparece aqui.",
      roomLink: "Envie este link: ",
      fullScreen: "Tela cheia",
      openRecording: "Abrir uma gravação para assistir (ou solte uma na página)",
      dropHere: "Solte uma gravação para assisti-la",
      lastSession: "A gravação da sua última sessão foi guardada.", download: "Baixar",
      watchIt: "Assistir", downloadRecording: "Baixar a gravação",
      hidden: "Esta aba está oculta: o jogo fica lento até você voltar.",
      wasHidden: "O jogo ficou lento enquanto a aba esteve oculta.",
      badRecording: "Esse arquivo não pode ser assistido: ",
      loading: "Carregando o jogo…", quickLoading: "Carregando o jogo…",
      startLead: "Guie sua moto, deixe um rastro, resista mais que os outros. Dois a quatro " +
        "jogadores num teclado.",
      quickPrompt: "Digite o atraso e pressione Enter: milissegundos por passo, 10 a 20 é bom.",
      quickPromptTouch: "Escolha o atraso (milissegundos por passo), ou digite-o e toque em ⏎.",
      quickMenu: "Digite o número de jogadores (2, 3 ou 4) e pressione Enter; 5 sai do jogo.",
      quickMatch: "Guie com suas teclas (a tabela abaixo); vence a última moto de pé.",
      quickOutcome: "Pressione qualquer tecla para o menu.",
      quickFarewell: "Pressione qualquer tecla para encerrar o jogo.",
      quickFocus: "As teclas vão agora para a página: clique na tela, ou em Voltar ao jogo, para continuar.",
      leaveHint: "<kbd>Alt</kbd>+<kbd>↑</kbd> sai do jogo para os botões da página.",
      slowDevice: "Este dispositivo pode ser lento demais para vários jogadores difíceis do " +
        "computador: o jogo rodaria mais devagar que o atraso.",
      padKeys: "Controles: nas perguntas o direcional digita 1 (cima), 2 (direita), 3 (baixo), " +
        "4 (esquerda); Start é Enter.",
    },
  };
  // "pt-BR" first, then "pt": a region's words over its language's.
  const wanted = (navigator.languages && navigator.languages.length ? navigator.languages
    : [navigator.language || "en"]).flatMap((l) => [l, l.slice(0, 2).toLowerCase()]);
  const tag = wanted.find((l) => texts[l]) || "en";
  const language = tag.slice(0, 2);
  const words = { ...texts[language], ...texts[tag] };

  // The word for `key`, with {name} parts filled in from `values`.
  const t = (key, values = {}) =>
    String(words[key] ?? texts.en[key] ?? key).replace(/\{(\w+)\}/g, (_, name) => values[name]);

  function Apply(root = document) {
    for (const element of root.querySelectorAll("[data-i18n]"))
      element.textContent = t(element.dataset.i18n);
    // Our own words with their <kbd> marks, never anything from outside.
    for (const element of root.querySelectorAll("[data-i18n-html]"))
      if (words[element.dataset.i18nHtml]) element.innerHTML = words[element.dataset.i18nHtml];
    for (const element of root.querySelectorAll("[data-i18n-title]"))
      element.title = t(element.dataset.i18nTitle);
    for (const element of root.querySelectorAll("[data-i18n-aria]"))
      element.setAttribute("aria-label", t(element.dataset.i18nAria));
  }

  document.documentElement.lang = tag === "en" ? "en" : tag;
  window.brimvoltText = { t, language, tag, apply: Apply, colours: words.colours };
  if (language !== "en") Apply();
})();
